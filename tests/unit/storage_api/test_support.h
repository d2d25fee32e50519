#ifndef VELMORA_TESTS_STORAGE_TEST_SUPPORT_H_
#define VELMORA_TESTS_STORAGE_TEST_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace storage_test {

struct TestAccount {
  std::string secret_id;
  std::string secret_key;
  std::string bucket;
  std::string region;
};

// The local object server's test account (tests/server/account.json).
TestAccount LoadAccount();
// Port of the object server started by the ctest fixture; 0 when none runs.
int ObjectServerPort();

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A new empty folder of this test alone, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::wstring& path() const { return path_; }
  std::string utf8() const { return Utf8(path_); }
  // UTF-8 path of `name` inside the folder.
  std::string File(const std::string& name) const { return utf8() + "\\" + name; }
  // Names of everything in the folder (not recursive).
  std::vector<std::string> List() const;

 private:
  std::wstring path_;
};

bool WriteFile(const std::string& utf8_path, const std::string& content);
bool ReadFile(const std::string& utf8_path, std::string* content);
bool Exists(const std::string& utf8_path);
std::string RandomBytes(size_t n, uint32_t seed);

// A tiny HTTP server on 127.0.0.1 that misbehaves in one way per request.
class FaultServer {
 public:
  enum class Mode {
    kShortBody,    // 200 with Content-Length 1000, 100 bytes, then close
    kWrongEtag,    // reads the body, 200 with an ETag that is not its MD5
    kStall,        // reads the request and never answers
    kReset,        // reads the request headers and resets the connection
    kHtmlError,    // 500 with a body that is not XML
    kPartialXml,   // 404 with an error body lacking most elements
    kNoLength,     // 200 without Content-Length, body ended by close
  };
  explicit FaultServer(Mode mode);
  ~FaultServer();
  int port() const { return port_; }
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

#endif  // VELMORA_TESTS_STORAGE_TEST_SUPPORT_H_
