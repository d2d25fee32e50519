#ifndef TESTS_UNIT_CHANNEL_WIRE_H_
#define TESTS_UNIT_CHANNEL_WIRE_H_

// The standard method codec's bytes, written out by hand so that the tests
// state exactly what goes over the channel, independently of the codec.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

inline void PutSize(Bytes& out, size_t size) {
  if (size < 254) {
    out.push_back(static_cast<uint8_t>(size));
  } else if (size <= 0xFFFF) {
    out.push_back(254);
    out.push_back(static_cast<uint8_t>(size & 0xFF));
    out.push_back(static_cast<uint8_t>(size >> 8));
  } else {
    out.push_back(255);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  }
}

// Element by element: GCC 12 warns falsely on range inserts into tiny vectors.
inline void Append(Bytes& out, const Bytes& more) {
  out.reserve(out.size() + more.size());
  for (uint8_t byte : more) out.push_back(byte);
}

inline Bytes Null() { return {0}; }
inline Bytes Bool(bool value) { return {static_cast<uint8_t>(value ? 1 : 2)}; }
inline Bytes Int(int32_t value) {
  Bytes out{3};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
  return out;
}
inline Bytes Str(const std::string& text) {
  Bytes out{7};
  PutSize(out, text.size());
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
  return out;
}
inline Bytes List(const std::vector<Bytes>& items) {
  Bytes out{12};
  PutSize(out, items.size());
  for (const Bytes& item : items) Append(out, item);
  return out;
}
// Entries in the order given: the tests choose the order a sender uses.
inline Bytes Map(const std::vector<std::pair<Bytes, Bytes>>& entries) {
  Bytes out{13};
  PutSize(out, entries.size());
  for (const auto& [key, value] : entries) {
    Append(out, key);
    Append(out, value);
  }
  return out;
}
inline Bytes Call(const std::string& method, const Bytes& arguments) {
  Bytes out = Str(method);
  Append(out, arguments);
  return out;
}
inline Bytes SuccessEnvelope(const Bytes& value) {
  Bytes out{0};
  Append(out, value);
  return out;
}
inline Bytes ErrorEnvelope(const std::string& code, const std::string& message) {
  Bytes out{1};
  Bytes c = Str(code), m = Str(message), d = Null();
  Append(out, c);
  Append(out, m);
  Append(out, d);
  return out;
}

// Reads one string value at `at`; false when the bytes there are not one.
inline bool ReadStr(const Bytes& in, size_t& at, std::string* text) {
  if (at >= in.size() || in[at] != 7) return false;
  ++at;
  if (at >= in.size()) return false;
  size_t size = in[at++];
  if (size == 254) {
    if (at + 2 > in.size()) return false;
    size = in[at] | (in[at + 1] << 8);
    at += 2;
  } else if (size == 255) {
    if (at + 4 > in.size()) return false;
    size = static_cast<size_t>(in[at]) | (static_cast<size_t>(in[at + 1]) << 8) |
           (static_cast<size_t>(in[at + 2]) << 16) | (static_cast<size_t>(in[at + 3]) << 24);
    at += 4;
  }
  if (at + size > in.size()) return false;
  text->assign(in.begin() + at, in.begin() + at + size);
  at += size;
  return true;
}

}  // namespace wire

#endif  // TESTS_UNIT_CHANNEL_WIRE_H_
