/*
 * Turns what a transport has read into parsed answer parts: the status line, header fields, body
 * framing, a streaming chunked-body decoder, the service's XML error document and an ETag's MD5.
 * HeaderFields keeps fields in arrival order, so GetAll sees repeats, and ParseFraming uses that
 * to reject conflicting or duplicated Content-Length and Transfer-Encoding. ChunkedDecoder keeps
 * its position between calls in state_ and its counters, so a caller may feed it the body in
 * pieces of any size. ErrorAnswerResult joins the header ids and the parsed error body into a
 * failed StorageResult, and falls back to the status line text when the body is empty or
 * unreadable.
 */
#include "http_answer.h"

#include <algorithm>
#include <cstring>

#include "sdk_text.h"

namespace cos_sdk {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Maps one hex digit of either case to 0-15; -1 marks a non-digit, which callers test instead of
// making a separate check.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character allowed in an HTTP token, as used by header and trailer names. The NUL test is
// needed because strchr matches the string's terminator, so '\0' would otherwise count as a token
// character.
bool IsTokenChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c)) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Control bytes are those below 0x20, plus DEL. The unsigned cast keeps bytes above 0x7F, which
// are negative as char on many platforms, from counting as controls.
bool IsControl(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// A size or trailer line longer than this is no honest framing.
constexpr size_t kMaxChunkLine = 4096;
// Bounds the trailer section by its number of lines, so a body that never ends its trailers fails
// instead of running on.
constexpr size_t kMaxTrailerLines = 100;

}  // namespace

void HeaderFields::Add(const std::string& name, const std::string& value) {
  fields_.emplace_back(name, value);
}

// Appends a folded line to the last field, e.g. value "a" and continuation "  b " give "a b". With
// no field yet, the fold is rejected.
bool HeaderFields::ContinueLast(const std::string& continuation) {
  if (fields_.empty()) return false;
  std::string& value = fields_.back().second;
  value = TrimBlanks(value + " " + TrimBlanks(continuation));
  return true;
}

bool HeaderFields::Has(const std::string& name) const {
  for (const auto& f : fields_) {
    if (EqualsNoCase(f.first, name)) return true;
  }
  return false;
}

std::string HeaderFields::Get(const std::string& name) const {
  for (const auto& f : fields_) {
    if (EqualsNoCase(f.first, name)) return f.second;
  }
  return std::string();
}

std::vector<std::string> HeaderFields::GetAll(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& f : fields_) {
    if (EqualsNoCase(f.first, name)) values.push_back(f.second);
  }
  return values;
}

// Later duplicates overwrite earlier ones. std::map compares keys case-sensitively, so "ETag" and
// "etag" stay two entries.
std::map<std::string, std::string> HeaderFields::ToMap() const {
  std::map<std::string, std::string> map;
  for (const auto& f : fields_) map[f.first] = f.second;
  return map;
}

bool ParseStatusLine(const std::string& line, int* status, std::string* reason,
                     bool* http_1_0) {
  // Thirteen characters is the shortest valid line, "HTTP/1.1 200 " with an empty reason. The
  // indexes 8 and 12 used below rely on this length.
  if (line.size() < 13) return false;
  if (line.compare(0, 8, "HTTP/1.1") != 0 && line.compare(0, 8, "HTTP/1.0") != 0) return false;
  if (line[8] != ' ' || line[12] != ' ') return false;
  if (!IsDigit(line[9]) || !IsDigit(line[10]) || !IsDigit(line[11])) return false;
  // The digits at 9-11 form the code, e.g. "404" gives 4*100 + 0*10 + 4 = 404.
  const int code = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  if (code < 100 || code > 599) return false;
  *status = code;
  *reason = line.substr(13);
  // Index 7 is the minor version digit, which is '0' only for HTTP/1.0.
  if (http_1_0) *http_1_0 = line[7] == '0';
  return true;
}

bool ParseHeaderLine(const std::string& line, std::string* name, std::string* value) {
  const size_t colon = line.find(':');
  // A colon at 0 means an empty name. Any non-token character before the colon, a blank among
  // them, rejects the line.
  if (colon == 0 || colon == std::string::npos) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsTokenChar(line[i])) return false;
  }
  *name = line.substr(0, colon);
  *value = TrimBlanks(line.substr(colon + 1));
  return true;
}

std::string ParseFraming(const HeaderFields& headers, bool http_1_0, BodyFraming* framing) {
  const std::vector<std::string> codings = headers.GetAll("Transfer-Encoding");
  const std::vector<std::string> lengths = headers.GetAll("Content-Length");
  // This is checked first, so an HTTP/1.0 answer that has both headers reports the version
  // problem.
  if (http_1_0 && !codings.empty())
    return "the HTTP/1.0 answer has a Transfer-Encoding, which that version does not know";
  if (!codings.empty() && !lengths.empty())
    return "the answer has both Transfer-Encoding and Content-Length";
  if (!codings.empty()) {
    std::string all;
    // All Transfer-Encoding values are joined only for the message. More than one header, or a
    // list such as "gzip, chunked", fails the single "chunked" test.
    for (const auto& c : codings) all += (all.empty() ? "" : ",") + c;
    if (codings.size() != 1 || AsciiLower(TrimBlanks(codings[0])) != "chunked")
      return "the answer's Transfer-Encoding \"" + SingleLine(all) + "\" is not chunked";
    framing->kind = BodyFraming::kChunked;
    framing->length = 0;
    return std::string();
  }
  if (!lengths.empty()) {
    uint64_t first = 0;
    // Repeated Content-Length headers are accepted only when each one parses and equals the first,
    // e.g. 10 and 10 pass, while 10 and 11 fail.
    for (size_t i = 0; i < lengths.size(); ++i) {
      uint64_t v = 0;
      if (!ParseDecimal(lengths[i], &v))
        return "the answer's Content-Length \"" + SingleLine(lengths[i]) +
               "\" is not a plain decimal number";
      if (i == 0) first = v;
      if (v != first) return "the answer has Content-Length values that disagree";
    }
    framing->kind = BodyFraming::kLength;
    framing->length = first;
    return std::string();
  }
  // With neither header, the body runs until the peer closes.
  framing->kind = BodyFraming::kUntilClose;
  framing->length = 0;
  return std::string();
}

// Failure is sticky: once state_ is kFailed, every later Decode returns false at once.
bool ChunkedDecoder::Fail(const std::string& why) {
  state_ = kFailed;
  error_ = why;
  return false;
}

// Marks the failure as a break in the grammar rather than a truncated body; HttpConnection maps
// this to a malformed answer.
bool ChunkedDecoder::Forbidden(const std::string& why) {
  forbidden_ = true;
  return Fail(why);
}

// Steps byte by byte through the framing but copies runs of data in bulk. w trails r because
// framing bytes are dropped; e.g. "5\r\nhello\r\n0\r\n\r\n" leaves "hello" at buf[0..5), with
// *data 5 and done() true. The loop stops at kDone, so bytes after the body are not counted.
bool ChunkedDecoder::Decode(char* buf, size_t n, size_t* data) {
  *data = 0;
  if (state_ == kFailed) return false;
  size_t w = 0;
  size_t r = 0;
  while (r < n && state_ != kDone) {
    if (state_ == kData) {
      // Takes as much of the chunk as this buffer holds. The min over uint64_t avoids narrowing a
      // huge remaining_ before the comparison.
      const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, n - r));
      // memmove is used because source and target may overlap in the same buffer.
      if (w != r) std::memmove(buf + w, buf + r, take);
      w += take;
      r += take;
      remaining_ -= take;
      if (remaining_ == 0) state_ = kDataCr;
      continue;
    }
    const char c = buf[r++];
    // Each byte of a size line, extensions included, counts toward kMaxChunkLine; the count resets
    // when the line ends.
    const bool in_size_line = state_ == kSize || state_ == kSizeBlank || state_ == kExtension;
    if (in_size_line && ++line_length_ > kMaxChunkLine) return Fail("a chunk size line is too long");
    if ((state_ == kTrailerName || state_ == kTrailerValue) && ++line_length_ > kMaxChunkLine)
      return Fail("a trailer line is too long");
    bool end_of_size_line = false;
    // CR or LF ends the size line, whatever part of it is being read.
    auto ends_size_line = [&] {
      // CR moves to kSizeLf, which then demands the LF; a bare LF ends the line at once.
      if (c == '\r') {
        state_ = kSizeLf;
      } else if (c == '\n') {
        end_of_size_line = true;
      } else {
        return false;
      }
      return true;
    };
    switch (state_) {
      case kSize: {
        const int v = HexValue(c);
        if (v >= 0) {
          // Refuses the digit when size_ times 16 would exceed 64 bits.
          if (size_ > (UINT64_MAX >> 4)) return Fail("a chunk size does not fit 64 bits");
          size_ = size_ * 16 + static_cast<uint64_t>(v);
          ++digits_;
        } else if (digits_ == 0) {
          return Fail("a chunk size is not hexadecimal");
        } else if (c == ';') {
          state_ = kExtension;
        } else if (c == ' ' || c == '\t') {
          state_ = kSizeBlank;
        } else if (!ends_size_line()) {
          return Fail("a chunk size is not hexadecimal");
        }
        break;
      }
      case kSizeBlank:
        if (c == ';') {
          state_ = kExtension;
        } else if (!ends_size_line() && c != ' ' && c != '\t') {
          return Forbidden("a chunk size is followed by something other than an extension");
        }
        break;
      case kExtension:
        // Extension text is not interpreted, only skipped; tabs are allowed and other control
        // characters are refused.
        if (!ends_size_line() && IsControl(c) && c != '\t')
          return Fail("a chunk extension holds a control character");
        break;
      case kSizeLf:
        if (c != '\n') return Fail("a chunk size line does not end in CRLF");
        end_of_size_line = true;
        break;
      case kDataCr:
        // A bare LF after the data is accepted like CRLF.
        if (c == '\r') {
          state_ = kDataLf;
        } else if (c == '\n') {
          state_ = kSize;
        } else {
          return Fail("chunk data is not followed by CRLF");
        }
        break;
      case kDataLf:
        if (c != '\n') return Fail("chunk data is not followed by CRLF");
        state_ = kSize;
        break;
      case kTrailerStart:
        // An empty line ends the body. Anything else opens a trailer line, which counts against
        // kMaxTrailerLines, with line_length_ restarted at 1 for this byte.
        if (c == '\r') {
          state_ = kEndLf;
          break;
        }
        if (c == '\n') {
          state_ = kDone;
          break;
        }
        if (++trailer_lines_ > kMaxTrailerLines) return Fail("the trailer section is too long");
        line_length_ = 1;
        if (c == ' ' || c == '\t') {
          // A folded line continues the field before it; it cannot open the
          // section.
          if (trailer_lines_ == 1) return Forbidden("the trailer section starts with a folded line");
          state_ = kTrailerValue;
        } else if (IsTokenChar(c)) {
          state_ = kTrailerName;
        } else {
          return Forbidden("a trailer line is not a header field");
        }
        break;
      case kTrailerName:
        if (c == ':') {
          state_ = kTrailerValue;
        } else if (!IsTokenChar(c)) {
          return Forbidden("a trailer line is not a header field");
        }
        break;
      case kTrailerValue:
        // Field value bytes are skipped, not stored; trailers are checked for form only.
        if (c == '\r') {
          state_ = kTrailerLf;
        } else if (c == '\n') {
          state_ = kTrailerStart;
        } else if (IsControl(c) && c != '\t') {
          return Forbidden("a trailer field holds a control character");
        }
        break;
      case kTrailerLf:
        if (c != '\n') return Fail("a trailer line does not end in CRLF");
        state_ = kTrailerStart;
        break;
      case kEndLf:
        if (c != '\n') return Fail("the chunked body does not end in CRLF");
        state_ = kDone;
        break;
      default:
        return Fail("the chunked body is not readable");
    }
    // A finished size line starts the data, or, for a zero size, the trailer section. The per-line
    // counters reset for the next line.
    if (end_of_size_line) {
      remaining_ = size_;
      state_ = size_ == 0 ? kTrailerStart : kData;
      size_ = 0;
      digits_ = 0;
      line_length_ = 0;
    }
  }
  *data = w;
  return true;
}

namespace {

// The deepest element nesting read in an error body before the scan gives up.
constexpr size_t kMaxErrorDepth = 16;
constexpr char kNotXml[] = "error body is not valid XML";
constexpr char kNotUnderstood[] = "error body not understood";

// Every byte at or above 0x80 passes, so UTF-8 names are kept whole without being checked.
bool IsNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) ||
         c == '_' || c == ':' || c == '-' || c == '.';
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips a namespace prefix, e.g. "s:Error" gives "Error".
std::string LocalName(const std::string& name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Encodes one code point as 1 to 4 UTF-8 bytes. DecodeText passes only values up to 0x10FFFF that
// lie outside the surrogate range.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Character data with its references resolved; false on an unknown or
// malformed reference (HTML entities such as "&eacute;" among them).
bool DecodeText(const std::string& text, std::string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      *out += text[i];
      continue;
    }
    const size_t semi = text.find(';', i + 1);
    // A reference must end within 12 characters of its '&', which covers the five named ones and
    // the numeric forms.
    if (semi == std::string::npos || semi - i > 12) return false;
    const std::string ref = text.substr(i + 1, semi - i - 1);
    i = semi;
    if (ref == "lt") {
      *out += '<';
    } else if (ref == "gt") {
      *out += '>';
    } else if (ref == "amp") {
      *out += '&';
    } else if (ref == "quot") {
      *out += '"';
    } else if (ref == "apos") {
      *out += '\'';
    } else if (ref.size() >= 2 && ref[0] == '#') {
      // Numeric references: "#x41" is hex and "#65" is decimal, and both give 'A'. "#" or "#x"
      // alone fails.
      const bool hex = ref[1] == 'x';
      const size_t from = hex ? 2 : 1;
      if (from >= ref.size()) return false;
      uint32_t cp = 0;
      for (size_t k = from; k < ref.size(); ++k) {
        const int v = hex ? HexValue(ref[k]) : (IsDigit(ref[k]) ? ref[k] - '0' : -1);
        if (v < 0) return false;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        // Checked after each digit, so the value can never overflow uint32_t.
        if (cp > 0x10FFFF) return false;
      }
      // NUL and surrogate halves are not characters and are refused.
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      AppendUtf8(cp, out);
    } else {
      return false;
    }
  }
  return true;
}

// Past a name starting at `pos`; `pos` itself when there is none.
size_t NameEnd(const std::string& s, size_t pos) {
  while (pos < s.size() && IsNameChar(s[pos])) ++pos;
  return pos;
}

size_t SkipBlanks(const std::string& s, size_t pos) {
  while (pos < s.size() && IsXmlBlank(s[pos])) ++pos;
  return pos;
}

// The scan behind ParseErrorBody; `fields` may be half filled on failure.
std::string ScanErrorBody(const std::string& s, ErrorFields* fields) {
  // Skips a leading UTF-8 byte order mark.
  size_t pos = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::vector<std::string> open;  // names of the open elements, root first
  bool root_seen = false;
  bool root_is_error = false;
  bool deep = false;
  std::string* field = nullptr;  // the result field whose text is read now
  // taken lets only the first occurrence of each field name be read; the text of a repeated Code
  // child goes nowhere.
  bool taken[5] = {false, false, false, false, false};
  const char* const names[5] = {"Code", "Message", "Resource", "RequestId", "TraceId"};
  std::string* const targets[5] = {&fields->code, &fields->message, &fields->resource,
                                   &fields->request_id, &fields->trace_id};

  while (pos < s.size()) {
    if (s[pos] != '<') {
      size_t end = s.find('<', pos);
      if (end == std::string::npos) end = s.size();
      const std::string text = s.substr(pos, end - pos);
      pos = end;
      // Outside the root, only blanks may appear.
      if (open.empty()) {
        if (SkipBlanks(text, 0) != text.size()) return kNotXml;
        continue;
      }
      std::string decoded;
      if (!DecodeText(text, &decoded)) return kNotXml;
      // Text counts only while a wanted field is open; the text of elements nested inside it is
      // appended too.
      if (field) *field += decoded;
      continue;
    }
    // Processing instructions, the XML declaration among them, are skipped whole.
    if (s.compare(pos, 2, "<?") == 0) {
      const size_t end = s.find("?>", pos + 2);
      if (end == std::string::npos) return kNotXml;
      pos = end + 2;
    } else if (s.compare(pos, 4, "<!--") == 0) {
      const size_t end = s.find("-->", pos + 4);
      if (end == std::string::npos) return kNotXml;
      pos = end + 3;
    } else if (s.compare(pos, 9, "<![CDATA[") == 0) {
      const size_t end = s.find("]]>", pos + 9);
      // CDATA is copied raw, without reference decoding, and is allowed only inside the root.
      if (end == std::string::npos || open.empty()) return kNotXml;
      if (field) *field += s.substr(pos + 9, end - pos - 9);
      pos = end + 3;
    } else if (s.compare(pos, 2, "<!") == 0) {
      // A document type declaration could define entities that expand
      // without bound: not read at all.
      return kNotUnderstood;
    } else if (s.compare(pos, 2, "</") == 0) {
      const size_t name_end = NameEnd(s, pos + 2);
      const std::string name = s.substr(pos + 2, name_end - pos - 2);
      pos = SkipBlanks(s, name_end);
      if (name.empty() || pos >= s.size() || s[pos] != '>') return kNotXml;
      ++pos;
      // The closing name must match the innermost open element exactly, prefix included.
      if (open.empty() || open.back() != name) return kNotXml;
      open.pop_back();
      // Closing a direct child of the root, or the root itself, ends text collection.
      if (open.size() < 2) field = nullptr;
    } else {
      const size_t name_end = NameEnd(s, pos + 1);
      const std::string name = s.substr(pos + 1, name_end - pos - 1);
      if (name.empty()) return kNotXml;
      pos = name_end;
      bool empty_element = false;
      // Attributes are parsed only to validate them; their values are dropped.
      for (;;) {
        const size_t before = pos;
        pos = SkipBlanks(s, pos);
        if (pos >= s.size()) return kNotXml;
        if (s[pos] == '>') {
          ++pos;
          break;
        }
        if (s.compare(pos, 2, "/>") == 0) {
          pos += 2;
          empty_element = true;
          break;
        }
        const size_t attr_end = NameEnd(s, pos);
        // An attribute needs a blank before it, so "<a b='1'c='2'>" fails.
        if (attr_end == pos || before == pos) return kNotXml;
        pos = SkipBlanks(s, attr_end);
        if (pos >= s.size() || s[pos] != '=') return kNotXml;
        pos = SkipBlanks(s, pos + 1);
        if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\'')) return kNotXml;
        // The value ends at the next quote of the same kind as the opening one.
        const size_t close = s.find(s[pos], pos + 1);
        if (close == std::string::npos) return kNotXml;
        std::string ignored;
        const std::string value = s.substr(pos + 1, close - pos - 1);
        if (value.find('<') != std::string::npos || !DecodeText(value, &ignored)) return kNotXml;
        pos = close + 1;
      }
      if (open.empty()) {
        if (root_seen) return kNotXml;  // a second root
        root_seen = true;
        root_is_error = LocalName(name) == "Error";
      }
      // Depth 16 is the last one allowed; the 17th nested start tag stops the scan.
      if (open.size() + 1 > kMaxErrorDepth) {
        // Far deeper than any error answer; reading on would only cost.
        deep = true;
        break;
      }
      // Only direct children of an Error root fill fields, matched by local name.
      if (open.size() == 1 && root_is_error) {
        const std::string local = LocalName(name);
        for (int i = 0; i < 5; ++i) {
          if (!taken[i] && local == names[i]) {
            taken[i] = true;
            field = targets[i];
          }
        }
      }
      if (!empty_element) {
        open.push_back(name);
      } else if (open.size() < 2) {
        field = nullptr;
      }
    }
  }
  if (deep) return "error body nested too deeply";
  // Reaching the end with elements still open, or with no root at all, is invalid XML.
  if (!root_seen || !open.empty()) return kNotXml;
  if (!root_is_error) return kNotUnderstood;
  return std::string();
}

}  // namespace

// Results are copied out only on success, so a failed scan leaves *fields untouched.
std::string ParseErrorBody(const std::string& body, ErrorFields* fields) {
  ErrorFields found;
  const std::string problem = ScanErrorBody(body, &found);
  if (problem.empty()) *fields = found;
  return problem;
}

void FillIds(const HeaderFields& headers, StorageResult* result) {
  result->SetXCosRequestId(SingleLine(headers.Get("x-cos-request-id")));
  result->SetXCosTraceId(SingleLine(headers.Get("x-cos-trace-id")));
}

StorageResult ErrorAnswerResult(int status, const std::string& reason,
                                const HeaderFields& headers, const std::string& body) {
  StorageResult result;
  result.SetSucc(false);
  result.SetHttpStatus(status);
  FillIds(headers, &result);
  // Used when the body says nothing usable, e.g. status 404 with reason "Not Found" gives "HTTP
  // 404 Not Found".
  const std::string fallback =
      "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + SingleLine(reason));
  if (body.empty()) {
    result.SetErrorMsg(fallback + ", no error body");
    return result;
  }
  ErrorFields fields;
  const std::string problem = ParseErrorBody(body, &fields);
  if (!problem.empty()) {
    result.SetErrorMsg(fallback + ", " + problem);
    return result;
  }
  result.SetErrorCode(SingleLine(fields.code));
  result.SetErrorMsg(fields.message.empty() ? fallback : SingleLine(fields.message));
  result.SetResourceAddr(SingleLine(fields.resource));
  // Ids from the headers take priority; ids from the body fill in only what the headers lacked.
  if (result.GetXCosRequestId().empty()) result.SetXCosRequestId(SingleLine(fields.request_id));
  if (result.GetXCosTraceId().empty()) result.SetXCosTraceId(SingleLine(fields.trace_id));
  return result;
}

std::string Md5OfEtag(const std::string& etag) {
  std::string e = etag;
  // A quoted tag loses its quotes first. A multipart tag, with its "-N" suffix, is longer than 32
  // characters and yields "".
  if (e.size() >= 2 && e.front() == '"' && e.back() == '"') e = e.substr(1, e.size() - 2);
  if (e.size() != 32) return std::string();
  for (char c : e) {
    if (HexValue(c) < 0) return std::string();
  }
  return AsciiLower(e);
}

}  // namespace cos_sdk
