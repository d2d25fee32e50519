#ifndef VELMORA_TESTS_STORAGE_CLIENT_SUPPORT_H_
#define VELMORA_TESTS_STORAGE_CLIENT_SUPPORT_H_

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cos_sysconfig.h"
#include "object_storage_client.h"

namespace velmora_test {

// The configuration file where the client looks for it, removed again at the
// end (the program's tests share it, hence their resource lock).
class ConfigBesideExecutable {
 public:
  explicit ConfigBesideExecutable(const std::string& json) {
    path_ = std::filesystem::path(GetExecutablePath()).parent_path() / "data" / "flutter_assets" /
            "assets" / "file" / "cos_config.json";
    std::filesystem::create_directories(path_.parent_path());
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << json;
  }
  ~ConfigBesideExecutable() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  void Rewrite(const std::string& json) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << json;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs with the process's current directory set elsewhere, as when the program
// is started from another folder.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& dir) {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDirectory() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }

 private:
  std::filesystem::path saved_;
};

struct Captured {
  std::string out;
  std::string err;
};

inline Captured Capture(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  Captured c;
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The settings print-out has eighteen lines; everything after it came from
// the operation.
inline std::string AfterPrintOut(const std::string& out) {
  const std::string last = "keepintvl:5\n";
  size_t at = out.rfind(last);
  return at == std::string::npos ? out : out.substr(at + last.size());
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_STORAGE_CLIENT_SUPPORT_H_
