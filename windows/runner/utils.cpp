#include "utils.h"

#include <flutter_windows.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>
#include <windows.h>

#include <iostream>

#include "scoped_handle.h"
#include "text_conversion.h"

namespace {

// Far above any line the program writes, so a line never needs two writes.
constexpr size_t kStandardOutputBuffer = 64 * 1024;

// Full buffering: the C run time treats _IOLBF as _IOFBF anyway, and the
// flush at each line end is what keeps lines whole.
void BufferStream(FILE* stream) { setvbuf(stream, nullptr, _IOFBF, kStandardOutputBuffer); }

}  // namespace

void BufferStandardOutput() {
  BufferStream(stdout);
  // Standard error too: on a terminal it would otherwise cost a write per
  // character, and its only writer, the storage configuration reader,
  // flushes every line it writes.
  BufferStream(stderr);
}

void CreateAndAttachConsole() {
  if (!::AllocConsole()) {
    return;
  }
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout)) {
    _dup2(_fileno(stdout), 1);
  } else {
    // A reopened stream starts unbuffered on the console again.
    BufferStream(stdout);
  }
  if (freopen_s(&unused, "CONOUT$", "w", stderr)) {
    // Error output then follows standard output wherever that went.
    _dup2(_fileno(stdout), 2);
  } else {
    BufferStream(stderr);
  }
  std::ios_base::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
}

std::vector<std::string> GetCommandLineArguments() {
  int argc = 0;
  // Freed with LocalFree also when a push_back below throws.
  ScopedHandle<wchar_t**, &::LocalFree> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  if (!argv) {
    return std::vector<std::string>();
  }
  std::vector<std::string> command_line_arguments;
  // argv[0] is the program path, which the engine does not want.
  for (int i = 1; i < argc; i++) {
    command_line_arguments.push_back(Utf8FromUtf16(argv.get()[i]));
  }
  return command_line_arguments;
}

std::string Utf8FromUtf16(const wchar_t* utf16_string) {
  if (utf16_string == nullptr) {
    return std::string();
  }
  // Refused input (an unpaired surrogate) gives an empty string, never a
  // replacement character.
  return NarrowFromWide(utf16_string, CP_UTF8, WC_ERR_INVALID_CHARS);
}
