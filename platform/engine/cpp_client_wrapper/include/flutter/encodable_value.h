#ifndef VELMORA_FLUTTER_ENCODABLE_VALUE_H_
#define VELMORA_FLUTTER_ENCODABLE_VALUE_H_

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace flutter {

// A value of a type the standard codec does not know; only a serializer that
// was extended for it can write it.
class CustomEncodableValue {
 public:
  explicit CustomEncodableValue(const std::any& value) : value_(value) {}

  operator std::any&() { return value_; }
  operator const std::any&() const { return value_; }
  const std::type_info& type() const { return value_.type(); }

  // std::any has no value comparison: custom values compare by identity, which
  // is a strict order and enough to keep one in a map.
  bool operator<(const CustomEncodableValue& other) const {
    return std::less<const CustomEncodableValue*>()(this, &other);
  }
  bool operator==(const CustomEncodableValue& other) const { return this == &other; }
  bool operator!=(const CustomEncodableValue& other) const { return this != &other; }

 private:
  std::any value_;
};

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {
// The order of the alternatives belongs to the interface: ordering compares
// the alternative first.
using EncodableValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                 std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                 std::vector<double>, EncodableList, EncodableMap, CustomEncodableValue,
                 std::vector<float>>;
}  // namespace internal

class EncodableValue : public internal::EncodableValueVariant {
 public:
  using super = internal::EncodableValueVariant;
  using super::super;
  using super::operator=;

  EncodableValue() = default;
  // Without these a string literal would become a bool.
  explicit EncodableValue(const char* string) : super(std::string(string)) {}
  EncodableValue& operator=(const char* string) {
    super::operator=(std::string(string));
    return *this;
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  friend bool operator<(const EncodableValue& a, const EncodableValue& b);
  friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
    return static_cast<const super&>(a) == static_cast<const super&>(b);
  }
  friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !(a == b); }
};

namespace internal {

// The order of std::variant's operator<, taken in one pass. That operator
// asks a < b and then b < a of every pair of elements (and of every map
// entry's key), so that two equal keys nested d deep cost 4^d comparisons:
// a method call of a hundred bytes could hold the UI thread for minutes.
// Here each element is compared once, three-way, and a comparison stays
// linear in the size of the values.
struct ValueOrder {
  // Negative, zero or positive as a is before, equivalent to or after b.
  static int Compare(const EncodableValue& a, const EncodableValue& b) {
    // A valueless variant comes first, as std::variant orders it: its index
    // is npos, which wraps to 0 here.
    const size_t ia = a.index() + 1;
    const size_t ib = b.index() + 1;
    if (ia != ib) return ia < ib ? -1 : 1;
    if (a.valueless_by_exception()) return 0;
    return std::visit(
        [&b](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          return Compare(x, std::get<T>(static_cast<const EncodableValue::super&>(b)));
        },
        static_cast<const EncodableValue::super&>(a));
  }

  // Scalars and custom values: neither before the other is equivalent, as
  // std::variant takes it (NaN among them).
  template <typename T>
  static int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
  }

  static int Compare(const std::string& a, const std::string& b) {
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
  }

  template <typename T>
  static int Compare(const std::vector<T>& a, const std::vector<T>& b) {
    return Lexicographic(a, b);
  }

  static int Compare(const EncodableMap& a, const EncodableMap& b) { return Lexicographic(a, b); }

  // A map entry: its key, then its value.
  template <typename K, typename V>
  static int Compare(const std::pair<K, V>& a, const std::pair<K, V>& b) {
    const int c = Compare(a.first, b.first);
    return c != 0 ? c : Compare(a.second, b.second);
  }

  template <typename Sequence>
  static int Lexicographic(const Sequence& a, const Sequence& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
      const int c = Compare(*ia, *ib);
      if (c != 0) return c;
    }
    if (ia != a.end()) return 1;
    return ib != b.end() ? -1 : 0;
  }
};

}  // namespace internal

inline bool operator<(const EncodableValue& a, const EncodableValue& b) {
  return internal::ValueOrder::Compare(a, b) < 0;
}

}  // namespace flutter

#endif  // VELMORA_FLUTTER_ENCODABLE_VALUE_H_
