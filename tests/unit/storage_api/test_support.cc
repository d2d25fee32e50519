/*
 * Helpers for storage tests: they read the test account and server port from files whose paths
 * come from build macros, build and list paths inside a TempDir, do whole-file byte I/O on UTF-8
 * paths, and make seeded pseudo-random content. No function depends on another. Paths travel as
 * UTF-8 strings and become filesystem paths through u8path, so names outside the system code page
 * survive.
 */
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Poco/JSON/Object.h"
#include "Poco/JSON/Parser.h"

namespace storage_test {

namespace fs = std::filesystem;

TestAccount LoadAccount() {
  std::ifstream in(VELMORA_TEST_ACCOUNT_FILE);
  std::stringstream text;
  text << in.rdbuf();
  Poco::JSON::Parser parser;
  auto obj = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
  return TestAccount{obj->getValue<std::string>("SecretId"),
                     obj->getValue<std::string>("SecretKey"),
                     obj->getValue<std::string>("Bucket"), obj->getValue<std::string>("Region")};
}

int ObjectServerPort() {
  std::ifstream in(VELMORA_OBJECT_SERVER_PORT_FILE);
  int port = 0;
  // A missing file or non-numeric text fails the extraction and gives 0, the same value as a file
  // that holds 0.
  if (in >> port) return port;
  return 0;
}

std::string FileIn(const TempDir& dir, const std::string& name) {
  // Joined as bytes: a test may want a name that is not valid UTF-8.
  return dir.path().u8string() + "\\" + name;
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().u8string());
  // Sorting lets tests compare against a fixed list whatever order the directory iteration yields.
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteFile(const std::string& utf8_path, const std::string& content) {
  std::ofstream out(fs::u8path(utf8_path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // The stream is checked after close, so a failed flush also returns false.
  return static_cast<bool>(out);
}

bool ReadFile(const std::string& utf8_path, std::string* content) {
  std::ifstream in(fs::u8path(utf8_path), std::ios::binary);
  if (!in) return false;
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool Exists(const std::string& utf8_path) {
  std::error_code ec;
  return fs::exists(fs::u8path(utf8_path), ec);
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  // The same seed always yields the same bytes, each taken from the low 8 bits of one generator
  // output.
  for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

}  // namespace storage_test
