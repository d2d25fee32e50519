/*
 * Small text helpers: UTF-8 or ANSI text to UTF-16 through the Windows code page API, strict
 * decimal parsing, ASCII case folding and blank trimming. It also builds messages for Win32 error
 * codes, using those helpers so that system text fits on one line.
 */
#include "sdk_text.h"

#include <windows.h>

namespace cos_sdk {

bool ToWide(const std::string& text, bool utf8, std::wstring* out) {
  out->clear();
  if (text.empty()) return true;
  const UINT cp = utf8 ? CP_UTF8 : CP_ACP;
  const DWORD flags = utf8 ? MB_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(text.size());
  // MultiByteToWideChar takes an int length, so a text longer than INT_MAX is refused rather than
  // cut.
  if (static_cast<size_t>(size) != text.size()) return false;
  // The first call, with no buffer, only counts the UTF-16 units. With the UTF-8 flag a result of
  // 0 also means invalid input.
  const int n = MultiByteToWideChar(cp, flags, text.data(), size, nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  if (MultiByteToWideChar(cp, flags, text.data(), size, &(*out)[0], n) != n) {
    out->clear();
    return false;
  }
  return true;
}

std::string SingleLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

bool ParseDecimal(const std::string& text, uint64_t* value) {
  // "007" gives 7; "" and "+7" are refused.
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');  // 19 digits cannot overflow
  }
  *value = v;
  return true;
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  // Comparing sizes first skips both lowered copies when the lengths differ.
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

std::string TrimBlanks(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

std::string SystemErrorText(unsigned long code) {
  char buf[256] = {0};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buf, sizeof(buf), nullptr);
  // System texts end in CR LF, which SingleLine turns into blanks and TrimBlanks drops. When
  // FormatMessageA finds no text it returns 0, and the result is just "error <code>".
  const std::string text = TrimBlanks(SingleLine(std::string(buf, n)));
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

}  // namespace cos_sdk
