#ifndef COS_SDK_SRC_REQUEST_TARGET_H_
#define COS_SDK_SRC_REQUEST_TARGET_H_

#include <cstdint>
#include <map>
#include <string>

namespace cos_sdk {

// The key as the path of the request line: "/" and every segment escaped as
// the signature's UrlEncode does, the "/" separators kept, so "?", "#", "%"
// and blanks cannot change the request. The dots of a segment that is
// exactly "." or ".." become "%2E", so that a server or proxy that
// normalises paths still addresses exactly this key.
std::string EncodePath(const std::string& object_name);

// "?name=value&..." of the query parameters, or "" when there are none.
std::string EncodeQuery(const std::map<std::string, std::string>& params);

// "host", "host:port" or "[v6]:port"; the port defaults to 80. False when
// the text names no usable address.
bool SplitHostPort(const std::string& text, std::string* host, uint16_t* port);

// Why a key cannot name a local file below the current folder ("./" + key),
// or "" when it can: a ".." segment ("/" and "\" both separate), a drive
// ("C:...") or an absolute form ("/...", "\...").
std::string LocalKeyProblem(const std::string& object_name);

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_REQUEST_TARGET_H_
