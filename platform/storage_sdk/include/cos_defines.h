#ifndef COS_SDK_COS_DEFINES_H_
#define COS_SDK_COS_DEFINES_H_

#include <string>

namespace cos_sdk {

// The one process-wide receiver of the SDK's log lines.
using LogCallback = void (*)(const std::string& line);

constexpr const char kSdkVersion[] = "5.5.11";
constexpr const char kUserAgent[] = "cos-cpp-sdk-v5.5.11";

// Message levels; a message is logged when the LogLevel setting is at least its level.
constexpr int kLogLevelErr = 1;
constexpr int kLogLevelWarn = 2;
constexpr int kLogLevelInfo = 3;
constexpr int kLogLevelDbg = 4;

// Where the short form of a message is printed ("LogoutType").
constexpr int kLogOutStdout = 1;
constexpr int kLogOutSyslog = 2;

}  // namespace cos_sdk

#endif  // COS_SDK_COS_DEFINES_H_
