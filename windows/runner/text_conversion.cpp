/*
 * Converts between UTF-16 and a narrow code page with two calls. The first call measures the
 * result, and the second fills a buffer of exactly that size. Empty input, input the system
 * refuses, and input longer than INT_MAX units all give an empty string.
 */
#include "text_conversion.h"

#include <climits>

std::string NarrowFromWide(std::wstring_view text, UINT code_page, DWORD flags) {
  // The Win32 converters take int lengths, so anything longer than INT_MAX cannot be passed.
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) {
    return std::string();
  }
  const int length = static_cast<int>(text.size());
  // Counted lengths throughout: no terminating null is asked for or written.
  const int target_length =
      WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (target_length <= 0) {
    return std::string();
  }
  // The buffer has exactly the measured size, so no trailing null ends up inside the string.
  std::string narrow(static_cast<size_t>(target_length), '\0');
  if (WideCharToMultiByte(code_page, flags, text.data(), length, narrow.data(), target_length,
                          nullptr, nullptr) == 0) {
    return std::string();
  }
  return narrow;
}

std::wstring WideFromNarrow(std::string_view text, UINT code_page) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) {
    return std::wstring();
  }
  const int length = static_cast<int>(text.size());
  const int target_length = MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
  if (target_length <= 0) {
    return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(target_length), L'\0');
  if (MultiByteToWideChar(code_page, 0, text.data(), length, wide.data(), target_length) == 0) {
    return std::wstring();
  }
  return wide;
}
