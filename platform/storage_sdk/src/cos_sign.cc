/*
 * Builds a request authorization string signed with HMAC-SHA1. A signing key is derived from the
 * validity window, then canonical forms of the query parameters and selected headers are built. A
 * hash of the request description is signed, and the results are joined into key=value fields.
 * Compute exposes every intermediate value in Parts; Sign fills the window from the current time
 * and keeps only the authorization.
 */
#include "cos_sign.h"

#include <ctime>
#include <utility>
#include <vector>

#include "Poco/DigestEngine.h"
#include "Poco/HMACEngine.h"
#include "Poco/SHA1Engine.h"
#include "sdk_text.h"

namespace cos_sdk {

namespace {

std::string HmacSha1Hex(const std::string& key, const std::string& message) {
  Poco::HMACEngine<Poco::SHA1Engine> hmac(key);
  hmac.update(message);
  // Returns lower-case hex text, not raw bytes; Compute uses this text itself as the key of the
  // second HMAC.
  return Poco::DigestEngine::digestToHex(hmac.digest());
}

std::string Sha1Hex(const std::string& message) {
  Poco::SHA1Engine sha1;
  sha1.update(message);
  return Poco::DigestEngine::digestToHex(sha1.digest());
}

// Expects a name that is already lowercased; only these four headers and names starting with
// x-cos- are signed.
bool IsSignedHeader(const std::string& lower_name) {
  return lower_name == "host" || lower_name == "content-length" ||
         lower_name == "content-type" || lower_name == "content-md5" ||
         lower_name.compare(0, 6, "x-cos-") == 0;
}

// Encoded, sorted name=value pairs and their name list.
void Canonical(const std::map<std::string, std::string>& in, bool headers,
               std::string* list, std::string* pairs) {
  // Names are lowercased before encoding and again after it, so escapes come out lower-case: "é"
  // in UTF-8 gives "%c3%a9". Values keep upper-case escapes. If two input names lowercase to the
  // same key, the later one in the input map's order wins, e.g. {"Host": "a", "host": "b"} yields
  // "host=b".
  std::map<std::string, std::string> sorted;
  for (const auto& kv : in) {
    std::string name = AsciiLower(kv.first);
    if (headers && !IsSignedHeader(name)) continue;
    sorted[AsciiLower(CosSign::UrlEncode(name))] = CosSign::UrlEncode(kv.second);
  }
  // An empty input, or one whose headers are all filtered out, leaves both outputs empty.
  list->clear();
  pairs->clear();
  for (const auto& kv : sorted) {
    if (!list->empty()) {
      *list += ';';
      *pairs += '&';
    }
    *list += kv.first;
    *pairs += kv.first + "=" + kv.second;
  }
}

}  // namespace

std::string CosSign::UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Keeps only ASCII letters, digits and "-_.~". Every other byte, including '/', becomes %XX with
  // upper-case hex, e.g. "a b/" gives "a%20b%2F".
  for (unsigned char c : text) {
    // Not isalnum: a locale must not widen the set.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

CosSign::Parts CosSign::Compute(const std::string& secret_id, const std::string& secret_key,
                                const std::string& method, const std::string& path,
                                const std::map<std::string, std::string>& params,
                                const std::map<std::string, std::string>& headers,
                                uint64_t start_time, uint64_t end_time) {
  Parts p;
  p.key_time = std::to_string(start_time) + ";" + std::to_string(end_time);
  p.sign_key = HmacSha1Hex(secret_key, p.key_time);
  Canonical(params, false, &p.url_param_list, &p.http_parameters);
  Canonical(headers, true, &p.header_list, &p.http_headers);
  // The method is lowercased but the path goes in unencoded. Each of the four lines ends in "\n",
  // so empty parameters or headers still leave an empty line.
  p.http_string = AsciiLower(method) + "\n" + path + "\n" + p.http_parameters + "\n" +
                  p.http_headers + "\n";
  p.string_to_sign = "sha1\n" + p.key_time + "\n" + Sha1Hex(p.http_string) + "\n";
  p.signature = HmacSha1Hex(p.sign_key, p.string_to_sign);
  // The same key_time fills both q-sign-time and q-key-time.
  p.authorization = "q-sign-algorithm=sha1&q-ak=" + secret_id + "&q-sign-time=" + p.key_time +
                    "&q-key-time=" + p.key_time + "&q-header-list=" + p.header_list +
                    "&q-url-param-list=" + p.url_param_list + "&q-signature=" + p.signature;
  return p;
}

std::string CosSign::Sign(const std::string& secret_id, const std::string& secret_key,
                          const std::string& method, const std::string& path,
                          const std::map<std::string, std::string>& params,
                          const std::map<std::string, std::string>& headers,
                          uint64_t expire_seconds) {
  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  // For example, now 1000 with expire_seconds 3600 gives key_time "1000;4600".
  return Compute(secret_id, secret_key, method, path, params, headers, now, now + expire_seconds)
      .authorization;
}

}  // namespace cos_sdk
