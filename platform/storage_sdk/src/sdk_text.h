#ifndef COS_SDK_SRC_SDK_TEXT_H_
#define COS_SDK_SRC_SDK_TEXT_H_

#include <cstdint>
#include <string>

namespace cos_sdk {

// UTF-8 (`utf8` true) or ANSI code page text to UTF-16. False on text that
// is not valid UTF-8; the empty string converts to the empty string.
bool ToWide(const std::string& text, bool utf8, std::wstring* out);

// Text from the other side made fit for one log or result line: every
// control character (CR, LF, TAB, ... and DEL) becomes a space.
std::string SingleLine(const std::string& text);

// A plain decimal number: 1 to 19 digits, nothing else (no sign, blank,
// separator or locale).
bool ParseDecimal(const std::string& text, uint64_t* value);

// ASCII case folding; no locale takes part.
std::string AsciiLower(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);

// Without leading and trailing blanks and tabs.
std::string TrimBlanks(const std::string& text);

// "error <code>: <system text>" for a Win32 error code.
std::string SystemErrorText(unsigned long code);

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_SDK_TEXT_H_
