#include "utils.h"

#include <flutter_windows.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>
#include <windows.h>

#include <cwchar>
#include <iostream>

namespace {

// Far above any line the program writes, so a line never needs two writes.
constexpr size_t kStandardOutputBuffer = 64 * 1024;

}  // namespace

void BufferStandardOutput() {
  // Full buffering: the C run time treats _IOLBF as _IOFBF anyway, and the
  // flush at each line end is what keeps lines whole.
  setvbuf(stdout, nullptr, _IOFBF, kStandardOutputBuffer);
}

void CreateAndAttachConsole() {
  if (!::AllocConsole()) {
    return;
  }
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout)) {
    _dup2(_fileno(stdout), 1);
  } else {
    // The reopened stream starts unbuffered on the console again.
    BufferStandardOutput();
  }
  if (freopen_s(&unused, "CONOUT$", "w", stderr)) {
    // Error output then follows standard output wherever that went.
    _dup2(_fileno(stdout), 2);
  }
  std::ios_base::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
}

std::vector<std::string> GetCommandLineArguments() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) {
    return std::vector<std::string>();
  }
  std::vector<std::string> command_line_arguments;
  // argv[0] is the program path, which the engine does not want.
  for (int i = 1; i < argc; i++) {
    command_line_arguments.push_back(Utf8FromUtf16(argv[i]));
  }
  ::LocalFree(argv);
  return command_line_arguments;
}

std::string Utf8FromUtf16(const wchar_t* utf16_string) {
  if (utf16_string == nullptr) {
    return std::string();
  }
  // The count with -1 includes the terminating null; 0 (refused) gives -1.
  int target_length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, -1,
                                            nullptr, 0, nullptr, nullptr) -
                      1;
  int input_length = static_cast<int>(wcslen(utf16_string));
  std::string utf8_string;
  if (target_length <= 0) {
    return utf8_string;
  }
  utf8_string.resize(target_length);
  int converted_length =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length,
                            utf8_string.data(), target_length, nullptr, nullptr);
  if (converted_length == 0) {
    return std::string();
  }
  return utf8_string;
}
