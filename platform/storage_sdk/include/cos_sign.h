#ifndef COS_SDK_COS_SIGN_H_
#define COS_SDK_COS_SIGN_H_

#include <cstdint>
#include <map>
#include <string>

namespace cos_sdk {

// The service's request signature (header "Authorization").
class CosSign {
 public:
  // Every intermediate value, so that each step can be checked.
  struct Parts {
    std::string key_time;
    std::string sign_key;
    std::string url_param_list;
    std::string http_parameters;
    std::string header_list;
    std::string http_headers;
    std::string http_string;
    std::string string_to_sign;
    std::string signature;
    std::string authorization;
  };

  // UTF-8 bytes; all but A-Z a-z 0-9 - _ . ~ become %XX (upper-case hex).
  static std::string UrlEncode(const std::string& text);

  // `path` is the decoded path ("/" + key). `params` are decoded query
  // parameters. Of `headers` only host, content-length, content-type,
  // content-md5 and x-cos-* are signed (names compared case-insensitively).
  static Parts Compute(const std::string& secret_id, const std::string& secret_key,
                       const std::string& method, const std::string& path,
                       const std::map<std::string, std::string>& params,
                       const std::map<std::string, std::string>& headers,
                       uint64_t start_time, uint64_t end_time);

  // The Authorization value, valid from now for `expire_seconds`.
  static std::string Sign(const std::string& secret_id, const std::string& secret_key,
                          const std::string& method, const std::string& path,
                          const std::map<std::string, std::string>& params,
                          const std::map<std::string, std::string>& headers,
                          uint64_t expire_seconds);
};

}  // namespace cos_sdk

#endif  // COS_SDK_COS_SIGN_H_
