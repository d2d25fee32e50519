/*
 * Reads and writes the little-endian primitives of the standard binary format. The reader fails
 * stickily: once a read runs past the end or nesting goes too deep, failed_ stays set and later
 * reads return zeros without moving. A caller can therefore read a whole structure and check
 * failure once at the end.
 */
#include "flutter/byte_streams.h"

#include <cstring>

namespace flutter {

bool ByteStreamReader::Take(size_t count) {
  if (failed_) return false;
  // Compares against the bytes left rather than computing position_ + count, which could wrap;
  // Take only checks, and each caller advances position_ itself.
  if (count > size_ - position_) {
    failed_ = true;
    return false;
  }
  return true;
}

uint8_t ByteStreamReader::ReadByte() {
  if (!Take(1)) return 0;
  return data_[position_++];
}

void ByteStreamReader::ReadBytes(uint8_t* destination, size_t count) {
  if (!Take(count)) {
    // Zero-filled so that ReadInt32 and the other readers assemble 0 from a failed read instead of
    // leftover bytes.
    if (count > 0) std::memset(destination, 0, count);
    return;
  }
  if (count > 0) std::memcpy(destination, data_ + position_, count);
  position_ += count;
}

int32_t ByteStreamReader::ReadInt32() {
  uint8_t b[4] = {};
  ReadBytes(b, sizeof b);
  uint32_t v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return static_cast<int32_t>(v);
}

int64_t ByteStreamReader::ReadInt64() {
  uint8_t b[8] = {};
  ReadBytes(b, sizeof b);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return static_cast<int64_t>(v);
}

double ByteStreamReader::ReadDouble() {
  int64_t bits = ReadInt64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void ByteStreamReader::ReadAlignment(uint8_t alignment) {
  // Padding is counted from the start of data_, just as WriteAlignment counts from the start of
  // the buffer; for example position 5 with alignment 8 skips 3 bytes to reach 8.
  size_t mod = position_ % alignment;
  if (mod == 0) return;
  size_t pad = alignment - mod;
  if (Take(pad)) position_ += pad;
}

bool ByteStreamReader::EnterNested(int limit) {
  // depth_ counts the levels entered and not yet left; reaching the limit fails the stream instead
  // of entering.
  if (depth_ >= limit) {
    failed_ = true;
    return false;
  }
  ++depth_;
  return true;
}

void ByteStreamWriter::WriteBytes(const uint8_t* bytes, size_t count) {
  if (count > 0) buffer_->insert(buffer_->end(), bytes, bytes + count);
}

void ByteStreamWriter::WriteInt32(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) buffer_->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteStreamWriter::WriteInt64(int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) buffer_->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteStreamWriter::WriteDouble(double value) {
  int64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteInt64(bits);
}

void ByteStreamWriter::WriteAlignment(uint8_t alignment) {
  // For example a buffer of 3 bytes aligned to 4 gets one zero byte, which the reader's
  // ReadAlignment skips at the same offset.
  size_t mod = buffer_->size() % alignment;
  if (mod == 0) return;
  buffer_->insert(buffer_->end(), alignment - mod, 0);
}

bool ByteStreamWriter::EnterNested(int limit) {
  if (depth_ >= limit) {
    failed_ = true;
    return false;
  }
  ++depth_;
  return true;
}

}  // namespace flutter
