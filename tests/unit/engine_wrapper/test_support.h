/*
 * Test helpers for the engine wrapper tests: a scoped redirect of std::cerr into a string, a
 * buffer whose last byte sits right before a no-access page, and conversion between byte vectors
 * and space-separated lowercase hex.
 */
#ifndef VELMORA_TESTS_UNIT_ENGINE_WRAPPER_TEST_SUPPORT_H_
#define VELMORA_TESTS_UNIT_ENGINE_WRAPPER_TEST_SUPPORT_H_

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace engine_wrapper_test {

// Collects what is written to std::cerr while it lives.
class CerrCapture {
 public:
  // buffer_ is declared before previous_, so it is already built when its rdbuf() is handed to
  // std::cerr here; the buffer cerr had before is kept for the destructor to put back.
  CerrCapture() : previous_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(previous_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

// Bytes placed so that they end exactly where an inaccessible page begins:
// reading one byte past them faults instead of passing unnoticed.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes take 2 data pages and 3 pages in
    // all, with the guard at offset 8192 and the data starting at 8192 - 5000 = 3192.
    size_t data_pages = (bytes.size() + page_ - 1) / page_;
    // An empty input still gets one data page, so the guard page always exists.
    if (data_pages == 0) data_pages = 1;
    total_ = (data_pages + 1) * page_;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT,
                                               PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + data_pages * page_, page_, PAGE_NOACCESS, &old);
    // The data is right-aligned against the guard page; for an empty input data_ points at the
    // guard itself and size() is 0.
    data_ = base_ + data_pages * page_ - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  size_t page_ = 0;
  size_t total_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    // High nibble first, then low nibble, so {0x07, 0x0a} gives "07 0a".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// "07 0a 64" -> bytes.
inline std::vector<uint8_t> Bytes(const std::string& hex) {
  // Tokens are split on whitespace and read as base 16; std::stoul throws on a token with no hex
  // digits, and a value above ff keeps only its low byte through the cast.
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string token;
  while (in >> token) out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
  return out;
}

}  // namespace engine_wrapper_test

#endif  // VELMORA_TESTS_UNIT_ENGINE_WRAPPER_TEST_SUPPORT_H_
