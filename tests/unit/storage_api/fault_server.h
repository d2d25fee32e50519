#ifndef VELMORA_TESTS_STORAGE_FAULT_SERVER_H_
#define VELMORA_TESTS_STORAGE_FAULT_SERVER_H_

#include <memory>
#include <string>
#include <vector>

namespace storage_test {

// A tiny HTTP server on 127.0.0.1 that misbehaves in one way per request.
class FaultServer {
 public:
  enum class Mode {
    kShortBody,   // 200 with Content-Length 1000, 100 bytes, then close
    kWrongEtag,   // reads the body, 200 with an ETag that is not its MD5
    kStall,       // reads the request and never answers
    kReset,       // reads the request headers and resets the connection
    kHtmlError,   // 500 with a body that is not XML
    kPartialXml,  // 404 with an error body lacking most elements
    kNoLength,    // 200 without Content-Length, body ended by close
  };
  explicit FaultServer(Mode mode);
  // Reads each request with its body, then sends exactly `answer` and
  // closes its side.
  explicit FaultServer(const std::string& answer);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Requests the server has seen (request line and headers).
  std::vector<std::string> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// A loopback port that nothing listens on (bound, then released).
int UnusedPort();

}  // namespace storage_test

#endif  // VELMORA_TESTS_STORAGE_FAULT_SERVER_H_
