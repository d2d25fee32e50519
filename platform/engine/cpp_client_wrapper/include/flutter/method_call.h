#ifndef VELMORA_FLUTTER_METHOD_CALL_H_
#define VELMORA_FLUTTER_METHOD_CALL_H_

#include <memory>
#include <string>

namespace flutter {

// A method name and its arguments, as sent over a method channel.
template <typename T>
class MethodCall {
 public:
  MethodCall(const std::string& method_name, std::unique_ptr<T> arguments)
      : method_name_(method_name), arguments_(std::move(arguments)) {}

  MethodCall(const MethodCall&) = delete;
  MethodCall& operator=(const MethodCall&) = delete;

  const std::string& method_name() const { return method_name_; }
  // A decoded call always has arguments (the null value when none were sent).
  const T* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<T> arguments_;
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_METHOD_CALL_H_
