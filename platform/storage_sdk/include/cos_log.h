#ifndef COS_SDK_COS_LOG_H_
#define COS_SDK_COS_LOG_H_

#include <ostream>
#include <string>

#include "cos_defines.h"

namespace cos_sdk {

#if defined(__MINGW32__)
#define COS_SDK_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define COS_SDK_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define COS_SDK_PRINTF_FORMAT(f, a)
#endif

// Logs one message of level 1 (error) to 4 (debug) under the "LogLevel" and
// "LogoutType" settings: the short form on standard output, the full line
// to the log callback, on the calling thread.
void LogMessage(int level, const char* file, const char* function, int line,
                const char* format, ...) COS_SDK_PRINTF_FORMAT(5, 6);

// Hands one whole line, its line end included, to `out` in one piece and
// flushes it: a buffered stream then passes the line to the system in one
// write, and the line is complete before the next one begins.
void WriteWholeLine(std::ostream& out, const std::string& line);

}  // namespace cos_sdk

// Each takes a printf-style template and its arguments.
#define SDK_LOG_ERR(...) ::cos_sdk::LogMessage(1, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define SDK_LOG_WARN(...) ::cos_sdk::LogMessage(2, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define SDK_LOG_INFO(...) ::cos_sdk::LogMessage(3, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define SDK_LOG_DBG(...) ::cos_sdk::LogMessage(4, __FILE__, __func__, __LINE__, __VA_ARGS__)

#endif  // COS_SDK_COS_LOG_H_
