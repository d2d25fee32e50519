/*
 * Formats a printf-style log message and sends it to standard output, to a user callback, or to
 * both. The CosSysConfig singleton's level, output type and callback are read on each call.
 * Filtering happens before any formatting, so a suppressed message costs only those reads.
 */
#include "cos_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include "cos_sysconfig.h"

namespace cos_sdk {

namespace {

// The part from the source file to the line end is cut to fit this buffer,
// which leaves a cut line without its "\n".
constexpr size_t kLogBufferSize = 1024;

// Any level other than the first three gets the debug tag; LogMessage has already dropped levels
// outside the error-to-debug range.
const char* LevelTag(int level) {
  switch (level) {
    case kLogLevelErr: return "[ERR] ";
    case kLogLevelWarn: return "[WARN] ";
    case kLogLevelInfo: return "[INFO] ";
    default: return "[DBG] ";
  }
}

std::string FormatText(const char* format, va_list args) {
  va_list measure;
  // The measuring call consumes its va_list, so it works on a copy and leaves args intact for the
  // second call.
  va_copy(measure, args);
  int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A format that yields no characters, or an encoding error (a negative result), gives an empty
  // text.
  if (needed <= 0) return std::string();
  // The extra byte holds vsnprintf's terminating null; the resize below trims it off.
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(needed));
  return text;
}

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  // localtime_r and localtime_s fill a caller-owned tm rather than shared static storage, so
  // concurrent loggers do not overwrite each other's time.
  localtime_r(&now, &local);
#endif
  char stamp[32];
  size_t n = std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp, n);
}

}  // namespace

// Sends the whole line in one write and flushes it, so it shows at once.
void WriteWholeLine(std::ostream& out, const std::string& line) {
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
}

void LogMessage(int level, const char* file, const char* function, int line,
                const char* format, ...) {
  if (level < kLogLevelErr || level > kLogLevelDbg || format == nullptr) return;
  CosSysConfig& settings = CosSysConfig::Instance();
  const int log_level = settings.GetLogLevel();
  // Passes only messages whose level does not exceed the configured one.
  if (log_level < level) return;
  const int out_type = settings.GetLogOutType();
  LogCallback callback = settings.GetLogCallback();
  // Returns before formatting when nothing would receive the message.
  if (out_type != kLogOutStdout && callback == nullptr) return;

  va_list args;
  va_start(args, format);
  const std::string text = FormatText(format, args);
  va_end(args);
  if (file == nullptr) file = "";
  if (function == nullptr) function = "";

  if (out_type == kLogOutStdout) {
    // The stdout line has no timestamp or file name; only the callback line carries them.
    WriteWholeLine(std::cout, LevelTag(level) + std::string(":") + function + "(" +
                                  std::to_string(line) + ") " + text + "\n");
  }
  if (callback != nullptr) {
    char body[kLogBufferSize];
    std::snprintf(body, sizeof(body), "%s:%s(%d) %s\n", file, function, line, text.c_str());
    callback(TimeStamp() + " " + LevelTag(level) + body);
  }
}

}  // namespace cos_sdk
