/*
 * Gives each test a scratch folder of its own under the system temp directory, so tests running as
 * parallel processes never share files. The name joins the suite, the process id and a per-process
 * counter: two fixtures in one process with the same suite still differ. The folder is emptied and
 * recreated on construction and removed on destruction, and Write and ReadBytes move raw bytes
 * without newline translation.
 */
#ifndef VELMORA_TESTS_SUPPORT_TEMP_DIR_H_
#define VELMORA_TESTS_SUPPORT_TEMP_DIR_H_

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace velmora_test {

// A folder of the running test alone: tests run as parallel processes.
class TempDir {
 public:
  TempDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test current_test_info is null, so "x" stands in for the suite name.
    std::string name = std::string("velmora-") + (info ? info->test_suite_name() : "x") + "-" +
                       std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter_);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Gives test.log back its owner write bit first, so a read-only log does not stop removal; ec
    // keeps both steps from throwing out of the destructor.
    std::filesystem::permissions(path_ / "test.log", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes bytes exactly as given and returns the file's narrow path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    return file.string();
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_TEMP_DIR_H_
