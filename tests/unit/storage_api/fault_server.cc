/*
 * Implements FaultServer: a loopback listener on a port chosen by the system, served by one
 * background thread that accepts connections and handles them one at a time. Depending on the
 * mode, a connection gets a canned or given answer after its request and body are read, is held
 * open without a reply, or is reset after the request head. Request heads are recorded under a
 * mutex so that Requests() can copy them from the test thread while the server runs. The
 * destructor stops the loop and joins the thread, and only then closes the held connections.
 */
#include "fault_server.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

#include "Poco/Net/Net.h"
#include "Poco/Net/NetException.h"
#include "Poco/Net/ServerSocket.h"
#include "Poco/Net/SocketAddress.h"
#include "Poco/Net/StreamSocket.h"
#include "Poco/Timespan.h"

namespace storage_test {

namespace {

// Only the answering modes have text; kStall and kReset fall to the default and get an empty
// string, which Serve never sends for them.
std::string Canned(FaultServer::Mode mode) {
  using Mode = FaultServer::Mode;
  switch (mode) {
    case Mode::kShortBody:
      return "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nx-cos-request-id: fault-1\r\n"
             "Connection: close\r\n\r\n" + std::string(100, 'x');
    case Mode::kNoLength:
      return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nsome body";
    case Mode::kWrongEtag:
      return "HTTP/1.1 200 OK\r\nETag: \"0123456789abcdef0123456789abcdef\"\r\n"
             "x-cos-request-id: fault-2\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case Mode::kHtmlError: {
      const std::string body = "<html><body>Erreur &eacute;trange<br></body></html>";
      return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
             "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
             body;
    }
    case Mode::kPartialXml: {
      const std::string body =
          "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code>"
          "<RequestId>body-request-id</RequestId></Error>";
      return "HTTP/1.1 404 Not Found\r\nContent-Type: application/xml\r\n"
             "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
             body;
    }
    default:
      return std::string();
  }
}

}  // namespace

struct FaultServer::Impl {
  Mode mode = Mode::kStall;
  std::string answer;
  Poco::Net::ServerSocket listener;
  std::thread thread;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::vector<std::string> requests;
  std::vector<Poco::Net::StreamSocket> held;  // stalled connections

  // Reads the request head and, when asked, its body. False when the peer went away.
  bool ReadRequest(Poco::Net::StreamSocket& s, bool with_body) {
    std::string data;
    char buf[65536];
    size_t end;
    // Reads until the blank line that ends the head; the head stored in requests leaves that blank
    // line out.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      int n = s.receiveBytes(buf, sizeof(buf));
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
    }
    std::string head = data.substr(0, end);
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(head);
    }
    if (!with_body) return true;
    size_t length = 0;
    std::string lower = head;
    for (auto& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t pos = lower.find("\r\ncontent-length:");
    // 17 is the length of "\r\ncontent-length:", so the number starts right after the colon, and
    // stoul skips the blank before it; the line-break prefix keeps a header whose name only ends
    // in content-length from matching.
    if (pos != std::string::npos) length = std::stoul(head.substr(pos + 17));
    // Counts the body bytes that arrived with the head: with 110 bytes read and the blank line at
    // 60, have is 110 - 60 - 4 = 46. The body is counted and discarded, not kept.
    size_t have = data.size() - end - 4;
    while (have < length) {
      int n = s.receiveBytes(buf, sizeof(buf));
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    return true;
  }

  static void SendAll(Poco::Net::StreamSocket& s, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      int n = s.sendBytes(text.data() + sent, static_cast<int>(text.size() - sent));
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  void Serve(Poco::Net::StreamSocket s) {
    try {
      // A client that neither sends nor closes holds this one-at-a-time loop for up to 10 seconds
      // per read, until the timeout throws and is swallowed below.
      s.setReceiveTimeout(Poco::Timespan(10, 0));
      switch (mode) {
        case Mode::kStall: {
          if (!ReadRequest(s, false)) return;
          std::lock_guard<std::mutex> lock(mutex);
          // The copy refers to the same connection, so the connection stays open after s goes out
          // of scope, until the destructor closes it; the client never gets a reply.
          held.push_back(s);
          return;
        }
        case Mode::kReset:
          if (!ReadRequest(s, false)) return;
          // Linger on with a zero timeout makes close reset the connection instead of shutting it
          // down gracefully.
          s.setLinger(true, 0);
          s.close();
          return;
        default:
          if (!ReadRequest(s, true)) return;
          SendAll(s, answer);
          // Closing only the sending side ends a body that is framed by close, while the drain
          // below can still read what the client sends.
          s.shutdownSend();
          break;
      }
      // Let the client read everything before the socket goes away.
      char buf[4096];
      while (s.receiveBytes(buf, sizeof(buf)) > 0) {
      }
    } catch (const Poco::Exception&) {
    }
  }

  void Run() {
    while (!stop) {
      try {
        // Polling 100 ms at a time lets the loop see stop even when no connection arrives.
        if (!listener.poll(Poco::Timespan(0, 100000), Poco::Net::Socket::SELECT_READ)) continue;
        Poco::Net::StreamSocket s = listener.acceptConnection();
        Serve(s);
      } catch (const Poco::Exception&) {
      }
    }
  }

  // The port is written before the thread starts, so port() and Address() are valid as soon as the
  // constructor returns.
  void Start(int* port) {
    Poco::Net::initializeNetwork();
    listener.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
    listener.listen();
    *port = listener.address().port();
    thread = std::thread([this] { Run(); });
  }
};

FaultServer::FaultServer(Mode mode) : impl_(new Impl) {
  impl_->mode = mode;
  impl_->answer = Canned(mode);
  impl_->Start(&port_);
}

FaultServer::FaultServer(const std::string& answer) : impl_(new Impl) {
  // Serve's default branch treats every mode other than kStall and kReset the same way, so only
  // answer decides what is sent.
  impl_->mode = Mode::kWrongEtag;  // any mode that answers
  impl_->answer = answer;
  impl_->Start(&port_);
}

FaultServer::~FaultServer() {
  impl_->stop = true;
  // The join waits for any connection still being served, because stop is read only between
  // accepts.
  impl_->thread.join();
  for (auto& s : impl_->held) s.close();
}

std::vector<std::string> FaultServer::Requests() const {
  // The lock pairs with the one in ReadRequest; the vector is returned as a copy.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

int UnusedPort() {
  Poco::Net::initializeNetwork();
  Poco::Net::ServerSocket s;
  s.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
  // Port 0 lets the system pick a free port; closing the socket releases it again.
  int port = s.address().port();
  s.close();
  return port;
}

}  // namespace storage_test
