#ifndef COS_SDK_SRC_FAST_MD5_H_
#define COS_SDK_SRC_FAST_MD5_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace cos_sdk {

// MD5 of an upload's body. POCO's digest is about half as fast and would set
// the pace of every upload.
class FastMd5 {
 public:
  FastMd5();
  void Update(const void* data, size_t length);
  // Lower-case hex of the digest; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Blocks(const unsigned char* p, size_t count);

  uint32_t state_[4];
  uint64_t length_ = 0;
  unsigned char tail_[64];
  size_t tail_size_ = 0;
};

// Digests pieces on a thread of its own, in the order given, while the
// caller sends them, so that the MD5 of a large upload does not slow its
// sending down.
class Md5Worker {
 public:
  Md5Worker();
  ~Md5Worker();
  Md5Worker(const Md5Worker&) = delete;
  Md5Worker& operator=(const Md5Worker&) = delete;

  // Queues a piece; it must stay untouched until it is digested.
  void Add(const char* data, size_t length);
  // Waits until the first `count` pieces given are digested.
  void WaitFor(size_t count);
  // Waits for every piece, then the digest; the worker is spent afterwards.
  std::string HexDigest();

 private:
  void Run();

  FastMd5 md5_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::pair<const char*, size_t>> queue_;
  size_t added_ = 0;
  size_t done_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_FAST_MD5_H_
