/*
 * Response types of the object requests: BaseResp keeps the answer's headers, and the download
 * response adds the body length while the upload and delete responses add nothing.
 */
#ifndef COS_SDK_OBJECT_RESP_H_
#define COS_SDK_OBJECT_RESP_H_

#include <cstdint>
#include <map>
#include <string>

namespace cos_sdk {

// Headers of the answer, names as the server sent them.
class BaseResp {
 public:
  virtual ~BaseResp() = default;
  const std::map<std::string, std::string>& GetHeaders() const { return headers_; }
  // GetEtag goes through this lookup, so an ETag header is found whatever letter case the server
  // used.
  std::string GetHeader(const std::string& name) const;  // case-insensitive
  void SetHeaders(const std::map<std::string, std::string>& h) { headers_ = h; }
  std::string GetEtag() const { return GetHeader("ETag"); }

 private:
  std::map<std::string, std::string> headers_;
};

class PutObjectByFileResp : public BaseResp {};

class GetObjectByFileResp : public BaseResp {
 public:
  uint64_t GetContentLength() const { return content_length_; }
  void SetContentLength(uint64_t v) { content_length_ = v; }

 private:
  // Stays zero until SetContentLength is called.
  uint64_t content_length_ = 0;
};

class DeleteObjectResp : public BaseResp {};

}  // namespace cos_sdk

#endif  // COS_SDK_OBJECT_RESP_H_
