#include "cos_config.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <string>

#ifdef _WIN32
#include <share.h>
#endif

#include "Poco/Dynamic/Var.h"
#include "Poco/Exception.h"
#include "Poco/JSON/Array.h"
#include "Poco/JSON/Object.h"
#include "Poco/JSON/Parser.h"

#include "cos_sysconfig.h"

namespace cos_sdk {

namespace {

// A configuration file is a few hundred bytes; anything past this is not one,
// and reading it whole would only cost memory.
constexpr size_t kMaxConfigFileSize = 1024 * 1024;

// Stands in for every number that no key can take (see NeutraliseNonIntegers).
constexpr char kOutOfRangePlaceholder[] = "0.5";

using Poco::Dynamic::Var;
using Poco::JSON::Object;

void ErrorLine(const std::string& text) { std::cerr << text << std::endl; }

std::FILE* OpenShared(const std::string& path) {
#ifdef _WIN32
  return _fsopen(path.c_str(), "r", _SH_DENYNO);
#else
  return std::fopen(path.c_str(), "r");
#endif
}

// Reads at most `limit` + 1 bytes so that an oversized file is recognised
// without reading it all.
bool ReadText(std::FILE* file, size_t limit, std::string* text) {
  char chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    text->append(chunk, n);
    if (text->size() > limit) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ExceedsUInt64(const std::string& digits) {
  static const std::string kMax = std::to_string(std::numeric_limits<uint64_t>::max());
  size_t start = digits.find_first_not_of('0');
  if (start == std::string::npos) return false;
  size_t len = digits.size() - start;
  if (len != kMax.size()) return len > kMax.size();
  return digits.compare(start, len, kMax) > 0;
}

// Matches one JSON number exactly: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(const std::string& t, bool* integer) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  *integer = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
    *integer = false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
    *integer = false;
  }
  return i == t.size();
}

// Integer settings are unsigned 64-bit, and no key takes any other kind of
// number. The parser, though, rejects the whole file for an integer beyond
// 64 bits or a number beyond a double's range, and hands back negatives as
// signed values. So before parsing, every number that is not an integer in
// 0..2^64-1 (negative integers, integers above 2^64-1, and all numbers with
// a fraction or exponent) is replaced by the fraction 0.5: the key holding it
// then gets its type-error line and keeps its former value, and the rest of
// the file is read as usual. "-0" counts as 0. Text inside strings and text
// that is not a valid number are left for the parser to judge.
void NeutraliseNonIntegers(std::string* json) {
  const std::string& s = *json;
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < s.size() && s[j] != '"') j += (s[j] == '\\') ? 2 : 1;
      j = j < s.size() ? j + 1 : s.size();
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    if (c == '-' || IsDigit(c)) {
      size_t j = i + 1;
      while (j < s.size() && (IsDigit(s[j]) || s[j] == '.' || s[j] == 'e' || s[j] == 'E' ||
                              s[j] == '+' || s[j] == '-')) {
        ++j;
      }
      std::string token = s.substr(i, j - i);
      bool integer = false;
      if (IsJsonNumber(token, &integer)) {
        bool negative = c == '-';
        std::string digits = negative ? token.substr(1) : token;
        bool in_range = integer && (digits == "0" || (!negative && !ExceedsUInt64(digits)));
        if (!in_range) token = kOutOfRangePlaceholder;
      }
      out += token;
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  json->swap(out);
}

void TrimSpaces(std::string* value) {
  size_t first = value->find_first_not_of(' ');
  if (first == std::string::npos) {
    value->clear();
    return;
  }
  size_t last = value->find_last_not_of(' ');
  *value = value->substr(first, last - first + 1);
}

// Each reader yields nothing (false) for an absent key and, with a type-error
// line, for a present key of the wrong type.
bool ReadInteger(const Object& root, const std::string& key, uint64_t* out) {
  if (!root.has(key)) return false;
  Var value = root.get(key);
  // Var calls a boolean an integer too.
  if (!value.isEmpty() && value.isInteger() && !value.isBoolean()) {
    try {
      if (value.isSigned()) {
        Poco::Int64 v = value.convert<Poco::Int64>();
        if (v >= 0) {
          *out = static_cast<uint64_t>(v);
          return true;
        }
      } else {
        *out = value.convert<Poco::UInt64>();
        return true;
      }
    } catch (const Poco::Exception&) {
    }
  }
  ErrorLine("failed to parse config file, " + key + " should be unsigned interger");
  return false;
}

bool ReadBoolean(const Object& root, const std::string& key, bool* out) {
  if (!root.has(key)) return false;
  Var value = root.get(key);
  if (!value.isEmpty() && value.isBoolean()) {
    *out = value.extract<bool>();
    return true;
  }
  ErrorLine("failed to parse config file, " + key + " should be boolean");
  return false;
}

bool ReadString(const Object& root, const std::string& key, std::string* out) {
  if (!root.has(key)) return false;
  Var value = root.get(key);
  if (!value.isEmpty() && value.isString()) {
    *out = value.extract<std::string>();
    return true;
  }
  ErrorLine("failed to parse config file, " + key + " should be string");
  return false;
}

uint32_t Low32(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFFFFFFu); }

int32_t Low32Signed(uint64_t v) {
  uint32_t low = Low32(v);
  return low <= 0x7FFFFFFFu ? static_cast<int32_t>(low)
                            : -static_cast<int32_t>(~low) - 1;
}

}  // namespace

CosConfig::CosConfig(const std::string& config_file) { read_succeeded_ = ReadFile(config_file); }

void CosConfig::SetLogCallback(LogCallback cb) { CosSysConfig::Instance().SetLogCallback(cb); }

bool CosConfig::ReadFile(const std::string& config_file) {
  std::FILE* file = OpenShared(config_file);
  if (file == nullptr) {
    ErrorLine("failed to open config file " + config_file);
    return false;
  }
  std::string text;
  bool fits = ReadText(file, kMaxConfigFileSize, &text);
  bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error) {
    ErrorLine("failed to open config file " + config_file);
    return false;
  }
  if (!fits) {
    ErrorLine("failed to parse config file, the file is larger than " +
              std::to_string(kMaxConfigFileSize) + " bytes");
    return false;
  }

  // Editors on Windows like to put a UTF-8 byte-order mark first; it carries
  // no content, so it is skipped. UTF-16 text is refused outright.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  } else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    ErrorLine("failed to parse config file, the text is UTF-16; only UTF-8 is read");
    return false;
  }
  NeutraliseNonIntegers(&text);

  // The parser accepts only an object or an array as the outermost value;
  // inside an array of our own any value may stand, so a number or string
  // root is told apart from text that is not JSON at all.
  Var root;
  try {
    Poco::JSON::Parser parser;
    Var wrapped = parser.parse("[" + text + "\n]");
    Poco::JSON::Array::Ptr values = wrapped.extract<Poco::JSON::Array::Ptr>();
    if (values.isNull() || values->size() != 1) {
      ErrorLine("failed to parse config file, the text holds " +
                std::string(values.isNull() || values->size() == 0 ? "no JSON value"
                                                                   : "more than one JSON value"));
      return false;
    }
    root = values->get(0);
  } catch (const Poco::Exception& e) {
    ErrorLine("failed to parse config file, " + e.displayText());
    return false;
  } catch (const std::exception& e) {
    ErrorLine(std::string("failed to parse config file, ") + e.what());
    return false;
  }
  if (root.type() != typeid(Object::Ptr) || root.extract<Object::Ptr>().isNull()) {
    ErrorLine("failed to parse config file " + config_file);
    return false;
  }
  const Object& object = *root.extract<Object::Ptr>();
  CosSysConfig& settings = CosSysConfig::Instance();

  ReadInteger(object, "AppID", &app_id_);
  ReadString(object, "AccessKey", &access_key_);
  ReadString(object, "SecretId", &access_key_);
  ReadString(object, "SecretKey", &secret_key_);
  if (access_key_.empty() || secret_key_.empty()) {
    ErrorLine("warnning, access_key or serete_key not exists");
  }
  TrimSpaces(&access_key_);
  TrimSpaces(&secret_key_);
  if (ReadString(object, "Region", &region_)) TrimSpaces(&region_);

  uint64_t n = 0;
  if (ReadInteger(object, "SignExpiredTime", &n)) settings.SetAuthExpiredTime(n);
  if (ReadInteger(object, "ConnectTimeoutInms", &n)) settings.SetConnTimeoutInms(n);
  if (ReadInteger(object, "ReceiveTimeoutInms", &n)) settings.SetRecvTimeoutInms(n);
  if (ReadInteger(object, "UploadPartSize", &n)) settings.SetUploadPartSize(n);
  if (ReadInteger(object, "UploadThreadPoolSize", &n)) settings.SetUploadThreadPoolSize(Low32(n));
  if (ReadInteger(object, "AsynThreadPoolSize", &n)) settings.SetAsynThreadPoolSize(Low32(n));
  if (ReadInteger(object, "LogoutType", &n)) settings.SetLogOutType(Low32Signed(n));
  if (ReadInteger(object, "LogLevel", &n)) settings.SetLogLevel(Low32Signed(n));
  if (ReadInteger(object, "DownloadThreadPoolSize", &n)) settings.SetDownThreadPoolSize(Low32(n));
  if (ReadInteger(object, "DownloadSliceSize", &n)) settings.SetDownSliceSize(Low32(n));

  bool flag = false;
  if (ReadBoolean(object, "IsCheckMd5", &flag)) settings.SetCheckMd5(flag);
  std::string value;
  if (ReadString(object, "DestDomain", &value)) {
    settings.SetDestDomain(value);
    dest_domain_ = value;
  }
  if (ReadBoolean(object, "IsDomainSameToHost", &flag)) settings.SetDomainSameToHost(flag);
  if (ReadBoolean(object, "IsUseIntranet", &flag)) {
    settings.SetIsUseIntranet(flag);
    use_intranet_ = flag;
    intranet_set_ = true;
  }
  if (ReadString(object, "IntranetAddr", &value)) {
    settings.SetIntranetAddr(value);
    intranet_addr_ = value;
    intranet_set_ = true;
  }

  settings.PrintValue();
  return true;
}

}  // namespace cos_sdk
