/*
 * Computes MD5 in two layers. FastMd5 takes in bytes, keeps a partial 64-byte block in tail_, and
 * compresses whole blocks into state_. Md5Worker feeds queued pieces to its own FastMd5 on a
 * background thread. Callers Add pieces that must stay alive until digested, may WaitFor a prefix
 * of them before reusing buffers, and then call HexDigest once. The worker's mutex and condition
 * variable guard the queue and counters and wake both sides.
 */
#include "fast_md5.h"

#include <algorithm>
#include <cstring>

namespace cos_sdk {

namespace {

// Callers pass shifts from 4 to 23 only, so neither shift is ever by 0 or 32 bits.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Reads a little-endian word whatever the host byte order; only the non-Windows path in Blocks
// uses it.
[[maybe_unused]] inline uint32_t Load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Picks bits of c where b is set and bits of d where it is not, using one operation fewer than the
// plain form.
#define F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// The two terms share no bit, so the sum is their union; it schedules better.
#define G(b, c, d) (((b) & (d)) + ((c) & ~(d)))
#define H(b, c, d) ((b) ^ (c) ^ (d))
#define I(b, c, d) ((c) ^ ((b) | ~(d)))
// One step adds the round function, message word and constant to a, rotates the sum, and adds b.
// The callers rotate the roles of a, b, c and d from step to step.
#define STEP(f, a, b, c, d, x, k, s) (a) = (b) + Rotl((a) + f((b), (c), (d)) + (x) + (k), (s))

}  // namespace

// Starts from the standard MD5 initial state.
FastMd5::FastMd5() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

void FastMd5::Blocks(const unsigned char* p, size_t count) {
  uint32_t m[16];
  // A count of 0 does nothing. Each block updates state_ in place, so blocks must arrive in
  // message order.
  for (; count > 0; --count, p += 64) {
#if defined(_WIN32)
    std::memcpy(m, p, 64);  // Windows targets are little-endian
#else
    for (int i = 0; i < 16; ++i) m[i] = Load32(p + 4 * i);
#endif
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  STEP(F, a, b, c, d, m[0], 0xd76aa478u, 7);
  STEP(F, d, a, b, c, m[1], 0xe8c7b756u, 12);
  STEP(F, c, d, a, b, m[2], 0x242070dbu, 17);
  STEP(F, b, c, d, a, m[3], 0xc1bdceeeu, 22);
  STEP(F, a, b, c, d, m[4], 0xf57c0fafu, 7);
  STEP(F, d, a, b, c, m[5], 0x4787c62au, 12);
  STEP(F, c, d, a, b, m[6], 0xa8304613u, 17);
  STEP(F, b, c, d, a, m[7], 0xfd469501u, 22);
  STEP(F, a, b, c, d, m[8], 0x698098d8u, 7);
  STEP(F, d, a, b, c, m[9], 0x8b44f7afu, 12);
  STEP(F, c, d, a, b, m[10], 0xffff5bb1u, 17);
  STEP(F, b, c, d, a, m[11], 0x895cd7beu, 22);
  STEP(F, a, b, c, d, m[12], 0x6b901122u, 7);
  STEP(F, d, a, b, c, m[13], 0xfd987193u, 12);
  STEP(F, c, d, a, b, m[14], 0xa679438eu, 17);
  STEP(F, b, c, d, a, m[15], 0x49b40821u, 22);
  STEP(G, a, b, c, d, m[1], 0xf61e2562u, 5);
  STEP(G, d, a, b, c, m[6], 0xc040b340u, 9);
  STEP(G, c, d, a, b, m[11], 0x265e5a51u, 14);
  STEP(G, b, c, d, a, m[0], 0xe9b6c7aau, 20);
  STEP(G, a, b, c, d, m[5], 0xd62f105du, 5);
  STEP(G, d, a, b, c, m[10], 0x02441453u, 9);
  STEP(G, c, d, a, b, m[15], 0xd8a1e681u, 14);
  STEP(G, b, c, d, a, m[4], 0xe7d3fbc8u, 20);
  STEP(G, a, b, c, d, m[9], 0x21e1cde6u, 5);
  STEP(G, d, a, b, c, m[14], 0xc33707d6u, 9);
  STEP(G, c, d, a, b, m[3], 0xf4d50d87u, 14);
  STEP(G, b, c, d, a, m[8], 0x455a14edu, 20);
  STEP(G, a, b, c, d, m[13], 0xa9e3e905u, 5);
  STEP(G, d, a, b, c, m[2], 0xfcefa3f8u, 9);
  STEP(G, c, d, a, b, m[7], 0x676f02d9u, 14);
  STEP(G, b, c, d, a, m[12], 0x8d2a4c8au, 20);
  STEP(H, a, b, c, d, m[5], 0xfffa3942u, 4);
  STEP(H, d, a, b, c, m[8], 0x8771f681u, 11);
  STEP(H, c, d, a, b, m[11], 0x6d9d6122u, 16);
  STEP(H, b, c, d, a, m[14], 0xfde5380cu, 23);
  STEP(H, a, b, c, d, m[1], 0xa4beea44u, 4);
  STEP(H, d, a, b, c, m[4], 0x4bdecfa9u, 11);
  STEP(H, c, d, a, b, m[7], 0xf6bb4b60u, 16);
  STEP(H, b, c, d, a, m[10], 0xbebfbc70u, 23);
  STEP(H, a, b, c, d, m[13], 0x289b7ec6u, 4);
  STEP(H, d, a, b, c, m[0], 0xeaa127fau, 11);
  STEP(H, c, d, a, b, m[3], 0xd4ef3085u, 16);
  STEP(H, b, c, d, a, m[6], 0x04881d05u, 23);
  STEP(H, a, b, c, d, m[9], 0xd9d4d039u, 4);
  STEP(H, d, a, b, c, m[12], 0xe6db99e5u, 11);
  STEP(H, c, d, a, b, m[15], 0x1fa27cf8u, 16);
  STEP(H, b, c, d, a, m[2], 0xc4ac5665u, 23);
  STEP(I, a, b, c, d, m[0], 0xf4292244u, 6);
  STEP(I, d, a, b, c, m[7], 0x432aff97u, 10);
  STEP(I, c, d, a, b, m[14], 0xab9423a7u, 15);
  STEP(I, b, c, d, a, m[5], 0xfc93a039u, 21);
  STEP(I, a, b, c, d, m[12], 0x655b59c3u, 6);
  STEP(I, d, a, b, c, m[3], 0x8f0ccc92u, 10);
  STEP(I, c, d, a, b, m[10], 0xffeff47du, 15);
  STEP(I, b, c, d, a, m[1], 0x85845dd1u, 21);
  STEP(I, a, b, c, d, m[8], 0x6fa87e4fu, 6);
  STEP(I, d, a, b, c, m[15], 0xfe2ce6e0u, 10);
  STEP(I, c, d, a, b, m[6], 0xa3014314u, 15);
  STEP(I, b, c, d, a, m[13], 0x4e0811a1u, 21);
  STEP(I, a, b, c, d, m[4], 0xf7537e82u, 6);
  STEP(I, d, a, b, c, m[11], 0xbd3af235u, 10);
  STEP(I, c, d, a, b, m[2], 0x2ad7d2bbu, 15);
  STEP(I, b, c, d, a, m[9], 0xeb86d391u, 21);
    // Adding the block's result to the incoming state, rather than replacing it, is part of the
    // compression.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
  }
}

#undef F
#undef G
#undef H
#undef I
#undef STEP

void FastMd5::Update(const void* data, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // length_ counts every byte fed so far, for the length field that HexDigest appends.
  length_ += length;
  // First tops up a partial block left by an earlier call. For example, with 50 bytes held and 100
  // given, 14 bytes complete that block, 64 of the remaining 86 form one more block, and 22 go
  // back into tail_.
  if (tail_size_ > 0) {
    const size_t take = std::min(length, 64 - tail_size_);
    std::memcpy(tail_ + tail_size_, p, take);
    tail_size_ += take;
    p += take;
    length -= take;
    // Still short of 64 bytes, so everything given is now buffered.
    if (tail_size_ < 64) return;
    Blocks(tail_, 1);
    tail_size_ = 0;
  }
  Blocks(p, length / 64);
  p += length / 64 * 64;
  length %= 64;
  // Keeps the last length % 64 bytes for the next call or for padding.
  std::memcpy(tail_, p, length);
  tail_size_ = length;
}

std::string FastMd5::HexDigest() {
  const uint64_t bits = length_ * 8;
  unsigned char pad[72] = {0x80};
  // Pads with 0x80 and then zeros up to 56 mod 64, leaving 8 bytes for the bit length. For
  // example, 20 bytes held need 36, but 60 held need 60, so the padding spills into a second
  // block. The largest pad, 64 bytes when 56 are held, fits in the 72-byte array.
  const size_t pad_size = (tail_size_ < 56 ? 56 : 120) - tail_size_;
  unsigned char len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(bits >> (8 * i));
  // The padding passes through Update, which grows length_, so the message length is put back
  // afterwards.
  const uint64_t keep = length_;
  Update(pad, pad_size);
  Update(len, 8);
  length_ = keep;
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Each state word is emitted low byte first, giving 32 lower-case hex characters.
  for (uint32_t word : state_) {
    for (int i = 0; i < 4; ++i) {
      const unsigned byte = (word >> (8 * i)) & 0xFF;
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// thread_ is declared last, so the mutex, queue and counters already exist when Run starts using
// them.
Md5Worker::Md5Worker() : thread_([this] { Run(); }) {}

Md5Worker::~Md5Worker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ is set under the lock, so Run cannot miss it between its check and its wait.
    stop_ = true;
  }
  cv_.notify_all();
  // Run drains every queued piece before it returns, so destruction waits for all pending hashing.
  thread_.join();
}

void Md5Worker::Add(const char* data, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stores only the pointer and size; the bytes are read later, on the worker thread.
  queue_.emplace_back(data, length);
  ++added_;
  // Uses notify_all because the same condition variable also wakes waiters in WaitFor and
  // HexDigest.
  cv_.notify_all();
}

void Md5Worker::WaitFor(size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Pieces are digested in the order they were added, so done_ >= count means the first count
  // pieces are finished and their buffers may be reused.
  cv_.wait(lock, [this, count] { return done_ >= count; });
}

std::string Md5Worker::HexDigest() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Once done_ equals added_, the worker is back waiting on an empty queue, so md5_ is finished
    // here without the lock.
    cv_.wait(lock, [this] { return done_ == added_; });
  }
  return md5_.HexDigest();
}

void Md5Worker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return !queue_.empty() || stop_; });
    // Wakes on stop_ too, but leaves only when the queue is empty, so pieces added before
    // destruction are still digested.
    if (queue_.empty()) return;  // stopped with nothing left to digest
    const std::pair<const char*, size_t> piece = queue_.front();
    queue_.pop_front();
    // Hashes without the lock so that Add and the waiters are not held up; only this thread
    // touches md5_ until HexDigest.
    lock.unlock();
    md5_.Update(piece.first, piece.second);
    lock.lock();
    // Counting after the update means a waiter sees a piece as done only once its bytes are in
    // md5_.
    ++done_;
    cv_.notify_all();
  }
}

}  // namespace cos_sdk
