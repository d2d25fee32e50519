#ifndef VELMORA_FLUTTER_BYTE_STREAMS_H_
#define VELMORA_FLUTTER_BYTE_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flutter {

// Reads little-endian values from a buffer it does not own. A read past the
// end, or anything the caller marks with Fail(), makes the stream failed: from
// then on every read yields zeros and consumes nothing.
class ByteStreamReader {
 public:
  ByteStreamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t ReadByte();
  void ReadBytes(uint8_t* destination, size_t count);
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadDouble();
  // Skips to the next multiple of alignment, counted from the buffer start.
  void ReadAlignment(uint8_t alignment);

  size_t position() const { return position_; }
  size_t remaining() const { return size_ - position_; }
  bool failed() const { return failed_; }
  void Fail() { failed_ = true; }

  // Bounds the depth of nested lists and maps; false (and failed) past it.
  bool EnterNested(int limit);
  void LeaveNested() { --depth_; }

 private:
  bool Take(size_t count);

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool failed_ = false;
  int depth_ = 0;
};

// Appends little-endian values to a vector it does not own. Fail() marks the
// output unusable (a value that cannot be written); the caller checks failed().
class ByteStreamWriter {
 public:
  explicit ByteStreamWriter(std::vector<uint8_t>* buffer) : buffer_(buffer) {}

  void WriteByte(uint8_t byte) { buffer_->push_back(byte); }
  void WriteBytes(const uint8_t* bytes, size_t count);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  // Pads with zeros to the next multiple of alignment from the buffer start.
  void WriteAlignment(uint8_t alignment);

  bool failed() const { return failed_; }
  void Fail() { failed_ = true; }

  bool EnterNested(int limit);
  void LeaveNested() { --depth_; }

 private:
  std::vector<uint8_t>* buffer_;
  bool failed_ = false;
  int depth_ = 0;
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_BYTE_STREAMS_H_
