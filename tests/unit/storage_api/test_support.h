#ifndef VELMORA_TESTS_STORAGE_TEST_SUPPORT_H_
#define VELMORA_TESTS_STORAGE_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace storage_test {

using velmora_test::TempDir;

struct TestAccount {
  std::string secret_id;
  std::string secret_key;
  std::string bucket;
  std::string region;
};

// The local object server's test account (tests/server/account.json).
TestAccount LoadAccount();
// Port of the object server started by the ctest fixture; 0 when none runs.
int ObjectServerPort();

// UTF-8 path of `name` inside `dir`.
std::string FileIn(const TempDir& dir, const std::string& name);
// Names of everything in `dir` (not recursive), sorted.
std::vector<std::string> Names(const TempDir& dir);

// Files named by UTF-8 paths.
bool WriteFile(const std::string& utf8_path, const std::string& content);
bool ReadFile(const std::string& utf8_path, std::string* content);
bool Exists(const std::string& utf8_path);
std::string RandomBytes(size_t n, uint32_t seed);

}  // namespace storage_test

#endif  // VELMORA_TESTS_STORAGE_TEST_SUPPORT_H_
