#ifndef VELMORA_FLUTTER_METHOD_RESULT_H_
#define VELMORA_FLUTTER_METHOD_RESULT_H_

#include <iostream>
#include <string>

namespace flutter {

// The answer to one method call. Only the first answer counts: later ones are
// reported on standard error and dropped, so the caller never sees two.
template <typename T>
class MethodResult {
 public:
  MethodResult() = default;
  virtual ~MethodResult() = default;

  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const T& result) {
    if (Claim()) SuccessInternal(&result);
  }
  void Success() {
    if (Claim()) SuccessInternal(nullptr);
  }
  void Error(const std::string& error_code, const std::string& error_message = "",
             const T* error_details = nullptr) {
    if (Claim()) ErrorInternal(error_code, error_message, error_details);
  }
  void NotImplemented() {
    if (Claim()) NotImplementedInternal();
  }

 protected:
  virtual void SuccessInternal(const T* result) = 0;
  virtual void ErrorInternal(const std::string& error_code, const std::string& error_message,
                             const T* error_details) = 0;
  virtual void NotImplementedInternal() = 0;

 private:
  bool Claim() {
    if (answered_) {
      std::cerr << "A method result was answered more than once; the later answer is dropped."
                << std::endl;
      return false;
    }
    answered_ = true;
    return true;
  }

  bool answered_ = false;
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_METHOD_RESULT_H_
