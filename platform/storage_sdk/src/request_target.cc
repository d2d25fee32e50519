/*
 * Turns a request's key and parameters into the path and query of the request line. It also splits
 * an endpoint text into host and port, and checks whether a key can name a local file below the
 * current folder. Each function works on its text alone and keeps no state between calls.
 */
#include "request_target.h"

#include "cos_sign.h"

namespace cos_sdk {

std::string EncodePath(const std::string& object_name) {
  std::string out = "/";
  size_t start = 0;
  for (;;) {
    const size_t slash = object_name.find('/', start);
    // At the last segment `slash` is npos, and the length npos - start takes the rest of the key.
    const std::string segment = object_name.substr(start, slash - start);
    if (segment == "." || segment == "..") {
      // Key "a/../b" gives "%2E%2E" between the encoded "a" and "b".
      for (size_t i = 0; i < segment.size(); ++i) out += "%2E";
    } else {
      out += CosSign::UrlEncode(segment);
    }
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string EncodeQuery(const std::map<std::string, std::string>& params) {
  std::string out;
  for (const auto& kv : params) {
    // Parameters come in the map's name order; an empty value sends the bare name, as in "?x&y=1".
    out += out.empty() ? "?" : "&";
    out += CosSign::UrlEncode(kv.first);
    if (!kv.second.empty()) out += "=" + CosSign::UrlEncode(kv.second);
  }
  return out;
}

bool SplitHostPort(const std::string& text, std::string* host, uint16_t* port) {
  *port = 80;
  std::string rest;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  } else {
    const size_t colon = text.find(':');
    // More than one colon without brackets is refused, so a bare IPv6 address such as "::1" must
    // be written "[::1]".
    if (colon != text.rfind(':')) return false;
    *host = text.substr(0, colon);
    // `rest` keeps its colon, as in the bracketed form, so both forms are checked the same way
    // below.
    if (colon != std::string::npos) rest = text.substr(colon);
  }
  if (host->empty()) return false;
  if (rest.empty()) return true;
  rest = rest.substr(1);
  // At most five digits keep the value small before the range check: "host:080" gives 80, while
  // "host:" and "host:0" are refused.
  if (rest.empty() || rest.size() > 5) return false;
  unsigned long value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

std::string LocalKeyProblem(const std::string& object_name) {
  const std::string& k = object_name;
  if (!k.empty() && (k[0] == '/' || k[0] == '\\'))
    return "the key is an absolute path and cannot name a file below the current folder";
  if (k.size() >= 2 && k[1] == ':' &&
      ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= 'a' && k[0] <= 'z')))
    return "the key names a drive and cannot name a file below the current folder";
  size_t start = 0;
  for (;;) {
    const size_t sep = k.find_first_of("/\\", start);
    // Only a segment that is exactly ".." matches. "a/..b" passes and "a\..\b" does not; "." is
    // allowed since it stays in place.
    if (k.compare(start, sep == std::string::npos ? std::string::npos : sep - start, "..") == 0)
      return "the key has a \"..\" segment and would name a file outside the current folder";
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return std::string();
}

}  // namespace cos_sdk
