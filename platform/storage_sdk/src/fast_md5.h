#ifndef COS_SDK_SRC_FAST_MD5_H_
#define COS_SDK_SRC_FAST_MD5_H_

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_FAST_MD5_H_
