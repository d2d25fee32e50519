#include "cos_config.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <share.h>
#endif

#include <nlohmann/json.hpp>

#include "cos_log.h"
#include "cos_sysconfig.h"

namespace cos_sdk {

namespace {

// A configuration file is a few hundred bytes. The bound only keeps a path
// that names some huge file from being read into memory whole.
constexpr size_t kMaxConfigFileSize = 64 * 1024 * 1024;

// No key takes a fraction, so a number beyond the floating-point range should
// fail only its own key; the parser, though, refuses the whole text for one.
// Read as long double (80 bits here) that happens only beyond about 1.2e4932
// instead of 1.8e308.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, long double>;

void ErrorLine(const std::string& text) { WriteWholeLine(std::cerr, text + "\n"); }

std::FILE* OpenShared(const std::string& path) {
#ifdef _WIN32
  return _fsopen(path.c_str(), "r", _SH_DENYNO);
#else
  return std::fopen(path.c_str(), "r");
#endif
}

// Reads at most `limit` + 1 bytes so that an oversized file is recognised
// without reading it all.
bool ReadAll(std::FILE* file, size_t limit, std::string* text) {
  char chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    text->append(chunk, n);
    if (text->size() > limit) return false;
  }
  return true;
}

// What the reader keeps of one member of the root object.
struct Member {
  enum class Kind { kUnsignedInteger, kOtherNumber, kBoolean, kString, kOther };
  Kind kind = Kind::kOther;
  uint64_t integer = 0;
  bool boolean = false;
  std::string text;
};

// Collects the members of the root object as the parser walks the text. Only
// they can be settings, so nothing below them is kept, however deep the text
// nests; the parser itself keeps one bit per open level.
class RootMembers final : public nlohmann::json_sax<Json> {
 public:
  explicit RootMembers(const std::string& text) : text_(text) {}

  bool root_is_object() const { return root_is_object_; }
  // The parser's description of why the text is not JSON; empty when it is.
  const std::string& error() const { return error_; }

  const Member* Find(const std::string& key) const {
    auto it = members_.find(key);
    return it == members_.end() ? nullptr : &it->second;
  }

  bool null() override { return Value(Member{}); }
  bool boolean(bool value) override {
    Member m;
    m.kind = Member::Kind::kBoolean;
    m.boolean = value;
    return Value(std::move(m));
  }
  // Integers from 0 to 2^64-1 arrive as unsigned, negative ones here; "-0"
  // is zero.
  bool number_integer(number_integer_t value) override {
    if (value == 0) return number_unsigned(0);
    Member m;
    m.kind = Member::Kind::kOtherNumber;
    return Value(std::move(m));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Member m;
    m.kind = Member::Kind::kUnsignedInteger;
    m.integer = value;
    return Value(std::move(m));
  }
  // Fractions, exponents and integers beyond 64 bits.
  bool number_float(number_float_t, const string_t&) override {
    Member m;
    m.kind = Member::Kind::kOtherNumber;
    return Value(std::move(m));
  }
  bool string(string_t& value) override {
    Member m;
    m.kind = Member::Kind::kString;
    m.text = std::move(value);
    return Value(std::move(m));
  }
  bool binary(binary_t&) override { return Value(Member{}); }
  bool start_object(std::size_t) override { return Open(true); }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = std::move(name);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& e) override {
    // Drop the library's "[json.exception.parse_error.101] " tag; its syntax
    // errors name their line and column, the rest get them here.
    std::string what = e.what();
    size_t tag_end = what.find("] ");
    if (what.compare(0, 16, "[json.exception.") == 0 && tag_end != std::string::npos) {
      what.erase(0, tag_end + 2);
    }
    // The library quotes the text it read last, which inside "SecretKey" is
    // the secret itself: the message keeps where and what went wrong, never
    // a byte of the file.
    const std::string quoted = "'" + last_token + "'";
    for (const std::string& form : {"; last read: " + quoted, " " + quoted}) {
      const size_t at = what.find(form);
      if (at != std::string::npos) what.erase(at, form.size());
    }
    if (what.find(" at line ") == std::string::npos) what += " at " + Where(position);
    error_ = what;
    return false;
  }

 private:
  bool Open(bool object) {
    if (depth_ == 0) {
      root_is_object_ = object;
    } else {
      Value(Member{});
    }
    ++depth_;
    return true;
  }

  // A later member of the same name replaces an earlier one.
  bool Value(Member m) {
    if (depth_ == 1 && root_is_object_) members_[key_] = std::move(m);
    return true;
  }

  // Line and column (in bytes) of the text's byte at `offset`, counted as
  // the parser counts them.
  std::string Where(size_t offset) const {
    if (offset > text_.size()) offset = text_.size();
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start);
  }

  const std::string& text_;
  size_t depth_ = 0;
  bool root_is_object_ = false;
  std::string key_;
  std::map<std::string, Member> members_;
  std::string error_;
};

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
bool ReadInteger(const RootMembers& root, const std::string& key, uint64_t* out) {
  const Member* m = root.Find(key);
  if (m == nullptr) return false;
  if (m->kind == Member::Kind::kUnsignedInteger) {
    *out = m->integer;
    return true;
  }
  ErrorLine("failed to parse config file, " + key + " should be unsigned interger");
  return false;
}

bool ReadBoolean(const RootMembers& root, const std::string& key, bool* out) {
  const Member* m = root.Find(key);
  if (m == nullptr) return false;
  if (m->kind == Member::Kind::kBoolean) {
    *out = m->boolean;
    return true;
  }
  ErrorLine("failed to parse config file, " + key + " should be boolean");
  return false;
}

bool ReadString(const RootMembers& root, const std::string& key, std::string* out) {
  const Member* m = root.Find(key);
  if (m == nullptr) return false;
  if (m->kind == Member::Kind::kString) {
    *out = m->text;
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

CosConfig CosConfig::FromText(const std::string& text, const std::string& config_file) {
  CosConfig config;
  config.read_succeeded_ = config.ReadText(text, config_file);
  return config;
}

void CosConfig::SetLogCallback(LogCallback cb) { CosSysConfig::Instance().SetLogCallback(cb); }

bool CosConfig::ReadFile(const std::string& config_file) {
  std::FILE* file = OpenShared(config_file);
  if (file == nullptr) {
    ErrorLine("failed to open config file " + config_file);
    return false;
  }
  std::string text;
  bool fits = ReadAll(file, kMaxConfigFileSize, &text);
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
  return ReadText(text, config_file);
}

bool CosConfig::ReadText(const std::string& text, const std::string& config_file) {
  // Editors on Windows like to put a UTF-8 byte-order mark first, which the
  // parser skips. UTF-16 text is refused with a message of its own.
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    ErrorLine("failed to parse config file, the text is UTF-16; only UTF-8 is read");
    return false;
  }
  RootMembers root(text);
  try {
    // Strict: one JSON value and nothing after it; no comments.
    if (!Json::sax_parse(text, &root)) {
      ErrorLine("failed to parse config file, " + root.error());
      return false;
    }
  } catch (const std::exception& e) {  // out of memory, for one
    ErrorLine(std::string("failed to parse config file, ") + e.what());
    return false;
  }
  if (!root.root_is_object()) {
    ErrorLine("failed to parse config file " + config_file);
    return false;
  }
  CosSysConfig& settings = CosSysConfig::Instance();

  ReadInteger(root, "AppID", &app_id_);
  ReadString(root, "AccessKey", &access_key_);
  ReadString(root, "SecretId", &access_key_);
  ReadString(root, "SecretKey", &secret_key_);
  if (access_key_.empty() || secret_key_.empty()) {
    ErrorLine("warnning, access_key or serete_key not exists");
  }
  TrimSpaces(&access_key_);
  TrimSpaces(&secret_key_);
  if (ReadString(root, "Region", &region_)) TrimSpaces(&region_);

  uint64_t n = 0;
  if (ReadInteger(root, "SignExpiredTime", &n)) settings.SetAuthExpiredTime(n);
  if (ReadInteger(root, "ConnectTimeoutInms", &n)) settings.SetConnTimeoutInms(n);
  if (ReadInteger(root, "ReceiveTimeoutInms", &n)) settings.SetRecvTimeoutInms(n);
  if (ReadInteger(root, "UploadPartSize", &n)) settings.SetUploadPartSize(n);
  if (ReadInteger(root, "UploadThreadPoolSize", &n)) settings.SetUploadThreadPoolSize(Low32(n));
  if (ReadInteger(root, "AsynThreadPoolSize", &n)) settings.SetAsynThreadPoolSize(Low32(n));
  if (ReadInteger(root, "LogoutType", &n)) settings.SetLogOutType(Low32Signed(n));
  if (ReadInteger(root, "LogLevel", &n)) settings.SetLogLevel(Low32Signed(n));
  if (ReadInteger(root, "DownloadThreadPoolSize", &n)) settings.SetDownThreadPoolSize(Low32(n));
  if (ReadInteger(root, "DownloadSliceSize", &n)) settings.SetDownSliceSize(Low32(n));

  bool flag = false;
  if (ReadBoolean(root, "IsCheckMd5", &flag)) settings.SetCheckMd5(flag);
  std::string value;
  if (ReadString(root, "DestDomain", &value)) {
    settings.SetDestDomain(value);
    dest_domain_ = value;
  }
  if (ReadBoolean(root, "IsDomainSameToHost", &flag)) settings.SetDomainSameToHost(flag);
  if (ReadBoolean(root, "IsUseIntranet", &flag)) {
    settings.SetIsUseIntranet(flag);
    use_intranet_ = flag;
    intranet_set_ = true;
  }
  if (ReadString(root, "IntranetAddr", &value)) {
    settings.SetIntranetAddr(value);
    intranet_addr_ = value;
    intranet_set_ = true;
  }

  settings.PrintValue();
  return true;
}

}  // namespace cos_sdk
