#ifndef RUNNER_TEXT_CONVERSION_H_
#define RUNNER_TEXT_CONVERSION_H_

#include <windows.h>

#include <string>
#include <string_view>

// The host's one converter between UTF-16 and the narrow code pages it uses
// (CP_UTF8 for channel values and arguments, CP_ACP for the configuration
// file's path).

// UTF-16 to `code_page`. Empty for empty input and for input the system
// refuses: with WC_ERR_INVALID_CHARS in `flags` (CP_UTF8 only) that is any
// unpaired surrogate; without it the system puts its replacement in place.
std::string NarrowFromWide(std::wstring_view text, UINT code_page, DWORD flags = 0);

// `code_page` to UTF-16; empty for empty input and for input the system
// refuses.
std::wstring WideFromNarrow(std::string_view text, UINT code_page);

#endif  // RUNNER_TEXT_CONVERSION_H_
