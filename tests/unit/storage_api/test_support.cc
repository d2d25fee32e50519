#include "test_support.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "Poco/JSON/Object.h"
#include "Poco/JSON/Parser.h"
#include "Poco/Net/Net.h"
#include "Poco/Net/NetException.h"
#include "Poco/Net/ServerSocket.h"
#include "Poco/Net/SocketAddress.h"
#include "Poco/Net/StreamSocket.h"
#include "Poco/Timespan.h"

namespace storage_test {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

TestAccount LoadAccount() {
  std::ifstream in(VELMORA_TEST_ACCOUNT_FILE);
  std::stringstream text;
  text << in.rdbuf();
  Poco::JSON::Parser parser;
  auto obj = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
  return TestAccount{obj->getValue<std::string>("SecretId"),
                     obj->getValue<std::string>("SecretKey"),
                     obj->getValue<std::string>("Bucket"), obj->getValue<std::string>("Region")};
}

int ObjectServerPort() {
  std::ifstream in(VELMORA_OBJECT_SERVER_PORT_FILE);
  int port = 0;
  if (in >> port) return port;
  return 0;
}

namespace {

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = dir + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  std::wstring root(base, n);
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  wchar_t name[96];
  swprintf(name, 96, L"\\velmora-storage-%lu-%llu-%u", GetCurrentProcessId(),
           static_cast<unsigned long long>(GetTickCount64()), counter.fetch_add(1));
  path_ = root + name;
  CreateDirectoryW(path_.c_str(), nullptr);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((path_ + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = fd.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8(name));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

bool WriteFile(const std::string& utf8_path, const std::string& content) {
  FILE* f = _wfopen(Wide(utf8_path).c_str(), L"wb");
  if (!f) return false;
  bool ok = content.empty() || fwrite(content.data(), 1, content.size(), f) == content.size();
  return fclose(f) == 0 && ok;
}

bool ReadFile(const std::string& utf8_path, std::string* content) {
  FILE* f = _wfopen(Wide(utf8_path).c_str(), L"rb");
  if (!f) return false;
  content->clear();
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) content->append(buf, n);
  fclose(f);
  return true;
}

bool Exists(const std::string& utf8_path) {
  return GetFileAttributesW(Wide(utf8_path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

struct FaultServer::Impl {
  Mode mode;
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
    if (pos != std::string::npos) length = std::stoul(head.substr(pos + 17));
    size_t have = data.size() - end - 4;
    while (have < length) {
      int n = s.receiveBytes(buf, sizeof(buf));
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    return true;
  }

  static void SendAll(Poco::Net::StreamSocket& s, const std::string& text) {
    s.sendBytes(text.data(), static_cast<int>(text.size()));
  }

  void Serve(Poco::Net::StreamSocket s) {
    try {
      s.setReceiveTimeout(Poco::Timespan(10, 0));
      switch (mode) {
        case Mode::kShortBody:
          if (!ReadRequest(s, false)) return;
          SendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nx-cos-request-id: fault-1\r\n"
                     "Connection: close\r\n\r\n" + std::string(100, 'x'));
          s.shutdownSend();
          break;
        case Mode::kNoLength:
          if (!ReadRequest(s, false)) return;
          SendAll(s, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nsome body");
          s.shutdownSend();
          break;
        case Mode::kWrongEtag:
          if (!ReadRequest(s, true)) return;
          SendAll(s, "HTTP/1.1 200 OK\r\nETag: \"0123456789abcdef0123456789abcdef\"\r\n"
                     "x-cos-request-id: fault-2\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          break;
        case Mode::kStall: {
          if (!ReadRequest(s, false)) return;
          std::lock_guard<std::mutex> lock(mutex);
          held.push_back(s);
          return;
        }
        case Mode::kReset:
          if (!ReadRequest(s, false)) return;
          s.setLinger(true, 0);
          s.close();
          return;
        case Mode::kHtmlError: {
          if (!ReadRequest(s, false)) return;
          std::string body = "<html><body>Erreur &eacute;trange<br></body></html>";
          SendAll(s, "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
                     "Content-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body);
          break;
        }
        case Mode::kPartialXml: {
          if (!ReadRequest(s, false)) return;
          std::string body = "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code>"
                             "<RequestId>body-request-id</RequestId></Error>";
          SendAll(s, "HTTP/1.1 404 Not Found\r\nContent-Type: application/xml\r\n"
                     "Content-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body);
          break;
        }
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
        if (!listener.poll(Poco::Timespan(0, 100000), Poco::Net::Socket::SELECT_READ)) continue;
        Poco::Net::StreamSocket s = listener.acceptConnection();
        Serve(s);
      } catch (const Poco::Exception&) {
      }
    }
  }
};

FaultServer::FaultServer(Mode mode) : impl_(new Impl) {
  Poco::Net::initializeNetwork();
  impl_->mode = mode;
  impl_->listener.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
  impl_->listener.listen();
  port_ = impl_->listener.address().port();
  impl_->thread = std::thread([this] { impl_->Run(); });
}

FaultServer::~FaultServer() {
  impl_->stop = true;
  impl_->thread.join();
  for (auto& s : impl_->held) s.close();
}

std::vector<std::string> FaultServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

int UnusedPort() {
  Poco::Net::initializeNetwork();
  Poco::Net::ServerSocket s;
  s.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
  int port = s.address().port();
  s.close();
  return port;
}

}  // namespace storage_test
