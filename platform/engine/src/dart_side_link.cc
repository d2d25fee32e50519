/*
 * Implements the loopback text link. Connect retries a TCP connection; on success, the constructor
 * starts a reader thread that polls the socket, splits incoming bytes into lines and hands each
 * one to on_line. When the peer ends the stream, the reader calls on_gone once. WriteLine appends
 * a line end and sends under write_mutex_, so lines from several threads don't interleave. Close
 * shuts down sending, stops the reader by flag and joins it. Winsock is started in Connect and
 * cleaned up by the destructor or by a failed connect.
 */
#include "dart_side_link.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <vector>

namespace velmora_engine {

namespace {

// 50 attempts 100 ms apart give the client about five seconds to start listening.
constexpr int kConnectAttempts = 50;
constexpr DWORD kConnectRetryMs = 100;
// select times out every 100 ms, so the reader notices stopping_ within about that long even when
// no data arrives.
constexpr long kReadPollMs = 100;
// A line longer than this is not a protocol line; the link gives up on it.
constexpr size_t kMaxLineBytes = 256u * 1024u * 1024u;

}  // namespace

bool DartSideLink::ParseAddress(const std::string& text, unsigned short* port) {
  static const std::string kHost = "127.0.0.1:";
  if (text.compare(0, kHost.size(), kHost) != 0) return false;
  std::string digits = text.substr(kHost.size());
  if (digits.empty() || digits.size() > 5) return false;
  unsigned long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<unsigned short>(value);
  return true;
}

std::unique_ptr<DartSideLink> DartSideLink::Connect(unsigned short port, LineHandler on_line,
                                                    std::function<void()> on_gone) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) break;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      BOOL no_delay = TRUE;
      // TCP_NODELAY keeps small event lines from waiting to be coalesced with later data.
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
                 sizeof(no_delay));
      return std::unique_ptr<DartSideLink>(new DartSideLink(s, std::move(on_line), std::move(on_gone)));
    }
    closesocket(s);
    Sleep(kConnectRetryMs);
  }
  WSACleanup();
  return nullptr;
}

DartSideLink::DartSideLink(SOCKET socket, LineHandler on_line, std::function<void()> on_gone)
    : socket_(socket), on_line_(std::move(on_line)), on_gone_(std::move(on_gone)) {
  reader_ = std::thread([this] { ReadLoop(); });
}

DartSideLink::~DartSideLink() {
  Close();
  closesocket(socket_);
  WSACleanup();
}

void DartSideLink::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (write_broken_ || closed_) return;
  std::string out = line;
  out.push_back('\n');
  size_t sent = 0;
  while (sent < out.size()) {
    size_t left = out.size() - sent;
    // send takes an int length, so large lines go out in chunks of at most 0x10000000 bytes.
    int chunk = left > 0x10000000u ? 0x10000000 : static_cast<int>(left);
    int n = send(socket_, out.data() + sent, chunk, 0);
    // A failed send marks the link gone, so later WriteLine calls return early and IsOpen reports
    // false.
    if (n <= 0) {
      write_broken_ = true;
      gone_ = true;
      std::fprintf(stderr, "velmora engine: the Dart-side client is gone; events are dropped\n");
      std::fflush(stderr);
      return;
    }
    sent += static_cast<size_t>(n);
  }
}

void DartSideLink::Close() {
  {
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (closed_) return;
    closed_ = true;
    gone_ = true;
    // Only sending is shut down: the peer sees end of stream, while the reader can still receive
    // until it is stopped.
    shutdown(socket_, SD_SEND);
  }
  // Set after write_mutex_ is released; the join then waits up to about one poll interval for the
  // reader to notice.
  stopping_ = true;
  if (reader_.joinable()) reader_.join();
}

void DartSideLink::ReadLoop() {
  ReadLines();
  gone_ = true;
  // on_gone_ is skipped when Close stopped the reader, so it fires only when the peer went away or
  // reading failed.
  if (!stopping_ && on_gone_) on_gone_();
}

void DartSideLink::ReadLines() {
  std::string pending;
  // Lets each search start past bytes already checked, so a long line arriving in many chunks
  // isn't rescanned from its start every time.
  size_t scanned = 0;  // bytes of pending known to hold no line end
  std::vector<char> buffer(64 * 1024);
  while (!stopping_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait{0, kReadPollMs * 1000};
    int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == 0) continue;
    if (ready < 0) return;
    int n = recv(socket_, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (n <= 0) return;
    pending.append(buffer.data(), static_cast<size_t>(n));
    size_t start = 0;
    for (;;) {
      // Searches from the later of start and scanned; both are zero once earlier lines have been
      // extracted in this pass.
      size_t end = pending.find('\n', start > scanned ? start : scanned);
      if (end == std::string::npos) break;
      std::string line = pending.substr(start, end - start);
      // A CRLF line end is accepted by dropping the carriage return. Empty lines are skipped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      start = end + 1;
      if (!line.empty() && !stopping_) on_line_(line);
    }
    pending.erase(0, start);
    scanned = pending.size();
    // What remains is an incomplete line. Beyond kMaxLineBytes the reader stops, and the link then
    // counts as gone.
    if (pending.size() > kMaxLineBytes) {
      std::fprintf(stderr, "velmora engine: a Dart-side line exceeds %zu bytes; reading stops\n",
                   kMaxLineBytes);
      std::fflush(stderr);
      return;
    }
  }
}

}  // namespace velmora_engine
