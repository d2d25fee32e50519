/*
 * Holds the outcome of one request as plain fields that the client code fills in through the
 * setters. A default-constructed result already reads as a failure with no answer, so a path that
 * sets nothing still reports failure.
 */
#ifndef COS_SDK_STORAGE_RESULT_H_
#define COS_SDK_STORAGE_RESULT_H_

#include <string>

namespace cos_sdk {

// Outcome of one request. HTTP status -1 means no answer was received (or the
// request was refused before it was sent).
class StorageResult {
 public:
  StorageResult() = default;

  bool IsSucc() const { return succ_; }
  int GetHttpStatus() const { return http_status_; }
  std::string GetErrorCode() const { return error_code_; }
  std::string GetErrorMsg() const { return error_msg_; }
  std::string GetResourceAddr() const { return resource_addr_; }
  std::string GetXCosRequestId() const { return request_id_; }
  std::string GetXCosTraceId() const { return trace_id_; }

  void SetSucc(bool v) { succ_ = v; }
  void SetHttpStatus(int v) { http_status_ = v; }
  void SetErrorCode(const std::string& v) { error_code_ = v; }
  void SetErrorMsg(const std::string& v) { error_msg_ = v; }
  void SetResourceAddr(const std::string& v) { resource_addr_ = v; }
  void SetXCosRequestId(const std::string& v) { request_id_ = v; }
  void SetXCosTraceId(const std::string& v) { trace_id_ = v; }

 private:
  // A result counts as failed until SetSucc(true) is called.
  bool succ_ = false;
  int http_status_ = -1;
  // Either one of the SDK's own codes from storage_errors.h, such as "NetworkError", or the
  // service's code passed on as it came.
  std::string error_code_;
  std::string error_msg_;
  std::string resource_addr_;
  std::string request_id_;
  std::string trace_id_;
};

}  // namespace cos_sdk

#endif  // COS_SDK_STORAGE_RESULT_H_
