#ifndef VELMORA_FLUTTER_ENCODABLE_VALUE_H_
#define VELMORA_FLUTTER_ENCODABLE_VALUE_H_

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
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

  friend bool operator<(const EncodableValue& a, const EncodableValue& b) {
    return static_cast<const super&>(a) < static_cast<const super&>(b);
  }
  friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
    return static_cast<const super&>(a) == static_cast<const super&>(b);
  }
  friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !(a == b); }
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_ENCODABLE_VALUE_H_
