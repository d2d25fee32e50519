// The client's set-up: where it looks for its configuration, what it reads,
// and the log callback it leaves in the SDK.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "client_test_support.h"
#include "cos_log.h"
#include "cos_sysconfig.h"
#include "object_storage_client.h"
#include "temp_dir.h"

namespace {

using velmora_test::Capture;
using velmora_test::Captured;
using velmora_test::ConfigBesideExecutable;

// Each expected value is the executable's folder with this suffix appended as it stands, so a
// result mixes the path's backslashes with the suffix's forward slashes.
const std::string kSuffix = "/data/flutter_assets/assets/file/cos_config.json";

// The cases trace how the folder is cut. "D:\Tools\viewer\runner.exe" drops "\runner.exe" and
// gives "D:\Tools\viewer". A drive root keeps its backslash, so "C:\velmora.exe" yields "C:\"
// followed by "/data/...". A trailing backslash gives the same folder as a file inside it. A bare
// file name, and the empty string, leave only the suffix.
TEST(StorageConfigPathTest, FolderOfTheExecutableFollowedByTheSuffix) {
  struct {
    std::string exe;
    std::string expected;
  } cases[] = {
      {"D:\\Tools\\viewer\\runner.exe", "D:\\Tools\\viewer" + kSuffix},
      {"C:\\Program Files\\velmora\\velmora.exe", "C:\\Program Files\\velmora" + kSuffix},
      {"C:\\velmora.exe", "C:\\" + kSuffix},
      {"\\\\server\\share\\app\\velmora.exe", "\\\\server\\share\\app" + kSuffix},
      {"D:\\Tools\\viewer\\", "D:\\Tools\\viewer" + kSuffix},
      {"runner.exe", kSuffix},
      {"", kSuffix},
  };
  for (const auto& c : cases) EXPECT_EQ(StorageConfigPath(c.exe), c.expected) << c.exe;
}

TEST(StorageConfigPathTest, AnsiBytesComeBackUnchanged) {
  // The bytes in this path only form a path under code page 1252, so other code pages skip the
  // test. It checks that bytes above 0x7F pass through StorageConfigPath with no conversion.
  if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252, have " << GetACP();
  EXPECT_EQ(StorageConfigPath("D:\\Caf\xE9\\\xC4pfel\\runner.exe"), "D:\\Caf\xE9\\\xC4pfel" + kSuffix);
}

TEST(GetExecutablePathTest, IsThisProgramsPathInTheAnsiCodePage) {
  char expected[MAX_PATH] = {};
  // GetModuleFileNameA with a null module fills in this process's executable path in the ANSI code
  // page, which is the form GetExecutablePath must return.
  GetModuleFileNameA(nullptr, expected, MAX_PATH);
  std::string path = GetExecutablePath();
  EXPECT_EQ(path, expected);
  const std::string name = "storage_client_tests.exe";
  ASSERT_GE(path.size(), name.size());
  // The name check ties the result to this test binary rather than to some other module.
  EXPECT_EQ(path.substr(path.size() - name.size()), name);
}

// Constructing a client writes settings and the log callback into the process-wide singleton.
// Resetting it before and after every test keeps one test's values out of the next. dir_ serves as
// a scratch current directory for test.log.
class ClientSetupTest : public testing::Test {
 protected:
  void SetUp() override { cos_sdk::CosSysConfig::Instance().ResetForTesting(); }
  void TearDown() override { cos_sdk::CosSysConfig::Instance().ResetForTesting(); }
  velmora_test::TempDir dir_;
};

TEST_F(ClientSetupTest, ReadsTheConfigurationBesideTheExecutableAndHooksTheLog) {
  ConfigBesideExecutable config(
      "{\"SecretId\":\"AKIDsetup\",\"SecretKey\":\"setup-secret\",\"Region\":\"ap-setup\","
      "\"UploadThreadPoolSize\":7}");
  // Construction alone reads the file beside the executable and prints the eighteen-line settings
  // print-out. Standard error stays empty because both keys are present.
  Captured c = Capture([] { ObjectStorageClient client; });
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(velmora_test::Lines(c.out).size(), 18u) << c.out;
  EXPECT_NE(c.out.find("threadpool_size:7\n"), std::string::npos);
  // Comparing by address shows that construction installs WriteStorageLog as the SDK's log
  // callback.
  EXPECT_EQ(cos_sdk::CosSysConfig::Instance().GetLogCallback(), &WriteStorageLog);
  // Neither the secret key nor the id may appear anywhere in the print-out.
  EXPECT_EQ(c.out.find("setup-secret"), std::string::npos);
  EXPECT_EQ(c.out.find("AKIDsetup"), std::string::npos);
}

TEST_F(ClientSetupTest, MissingConfigurationIsReportedAndTheClientStillWorks) {
  Captured c = Capture([] {
    // No configuration file is in place for this client, so construction reports the open failure
    // and continues.
    ObjectStorageClient client;
    // Refused before any request, so no network is needed.
    EXPECT_FALSE(client.Delete(""));
  });
  // The expected path is built the same way the client builds it, so the message must name exactly
  // that path.
  std::string expected_path = StorageConfigPath(GetExecutablePath());
  EXPECT_EQ(c.err, "failed to open config file " + expected_path + "\n");
  // AfterPrintOut drops everything up to the print-out's last line, so only lines written by
  // Delete remain.
  std::vector<std::string> lines = velmora_test::Lines(velmora_test::AfterPrintOut(c.out));
  ASSERT_GE(lines.size(), 7u) << c.out;
  // The sixth line from the end reports status -1, which matches a request that was refused before
  // anything was sent.
  EXPECT_EQ(lines[lines.size() - 6], "HttpStatus=-1");
  EXPECT_EQ(cos_sdk::CosSysConfig::Instance().GetLogCallback(), &WriteStorageLog);
}

// The second client sees LogLevel 3 after Rewrite, so the first read is not cached anywhere. Each
// print-out also shows the level that was current when its client was built.
TEST_F(ClientSetupTest, EveryClientReadsTheFileAgain) {
  ConfigBesideExecutable config("{\"SecretId\":\"a\",\"SecretKey\":\"b\",\"LogLevel\":2}");
  Captured first = Capture([] { ObjectStorageClient client; });
  EXPECT_EQ(cos_sdk::CosSysConfig::Instance().GetLogLevel(), 2);
  config.Rewrite("{\"SecretId\":\"a\",\"SecretKey\":\"b\",\"LogLevel\":3}");
  Captured second = Capture([] { ObjectStorageClient client; });
  EXPECT_EQ(cos_sdk::CosSysConfig::Instance().GetLogLevel(), 3);
  EXPECT_NE(first.out.find("log_level:2\n"), std::string::npos);
  EXPECT_NE(second.out.find("log_level:3\n"), std::string::npos);
}

// The configuration is still found through the executable's path, while test.log is created in the
// changed current directory. With LogoutType 0 the marker reaches only the file.
TEST_F(ClientSetupTest, LogGoesToTheCurrentDirectoryWhileTheConfigIsFoundBesideTheProgram) {
  ConfigBesideExecutable config(
      "{\"SecretId\":\"a\",\"SecretKey\":\"b\",\"LogoutType\":0,\"Region\":\"ap-elsewhere\"}");
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  Captured c = Capture([] {
    ObjectStorageClient client;
    SDK_LOG_ERR("marker %d", 7);
  });
  EXPECT_EQ(c.err, "");
  std::string log = velmora_test::ReadBytes(dir_.path() / "test.log");
  EXPECT_NE(log.find(" [ERR] "), std::string::npos) << log;
  // Lines in the file end in CRLF.
  EXPECT_NE(log.find("marker 7\r\n"), std::string::npos) << log;
  EXPECT_EQ(c.out.find("marker"), std::string::npos) << "LogoutType 0 prints no short form";
}

// The 3000-character message is cut to exactly 1023 bytes in the file: the 20-byte head
// "src/long.cc:Long(9) " plus 1003 x's, with no line end. The next message's time stamp then
// follows directly.
TEST_F(ClientSetupTest, OverlongMessageArrivesCutAndRunsIntoTheNextLine) {
  ConfigBesideExecutable config("{\"SecretId\":\"a\",\"SecretKey\":\"b\",\"LogoutType\":0}");
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  const std::string text(3000, 'x');
  Capture([&] {
    ObjectStorageClient client;
    cos_sdk::LogMessage(2, "src/long.cc", "Long", 9, "%s", text.c_str());
    cos_sdk::LogMessage(1, "src/next.cc", "Next", 10, "after");
  });
  std::string log = velmora_test::ReadBytes(dir_.path() / "test.log");
  const std::string head = "src/long.cc:Long(9) ";
  size_t body = log.find(head);
  ASSERT_NE(body, std::string::npos) << log;
  // The seven bytes before the head are the level tag, so level 2 is written as WARN.
  EXPECT_EQ(log.substr(body - 7, 7), "[WARN] ");
  std::string cut = log.substr(body, 1023);
  EXPECT_EQ(cut, head + std::string(1023 - head.size(), 'x'));
  // The next line's time stamp follows the cut directly.
  std::string rest = log.substr(body + 1023);
  ASSERT_GT(rest.size(), 20u);
  // Index 4 is the dash after a four-digit year and index 19 is the space after the seconds. This
  // places the next line's time stamp directly after the cut.
  EXPECT_TRUE(rest[4] == '-' && rest[19] == ' ') << rest;
  // The level-1 message arrives whole, with the ERR tag and its own CRLF.
  EXPECT_NE(rest.find(" [ERR] src/next.cc:Next(10) after\r\n"), std::string::npos) << rest;
}

// One log level from the JSON file, with what the SDK ends up holding and how many of the four
// test messages reach test.log.
struct LevelCase {
  const char* name;
  const char* json_level;
  int log_level;  // as the SDK takes it
  int lines_in_file;  // of one message per level 1..4
};

// PrintTo makes gtest show the case name instead of the struct's bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class StorageLogLevelTest : public ClientSetupTest, public testing::WithParamInterface<LevelCase> {};

// One message is logged per level, from 1 (ERR) to 4 (DBG). The number of CRLFs in the file must
// equal the expected line count. Each tag must appear exactly when its level is at or below the
// configured level.
TEST_P(StorageLogLevelTest, OnlyMessagesWithinTheLevelReachTheFile) {
  ConfigBesideExecutable config(std::string("{\"SecretId\":\"a\",\"SecretKey\":\"b\",\"LogLevel\":") +
                                GetParam().json_level + "}");
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  Capture([] {
    ObjectStorageClient client;
    SDK_LOG_ERR("e");
    SDK_LOG_WARN("w");
    SDK_LOG_INFO("i");
    SDK_LOG_DBG("d");
  });
  std::string log = velmora_test::ReadBytes(dir_.path() / "test.log");
  int count = 0;
  // Each search resumes two bytes past the previous match, so every CRLF is counted once.
  for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++count;
  EXPECT_EQ(count, GetParam().lines_in_file) << log;
  const char* tags[] = {"[ERR] ", "[WARN] ", "[INFO] ", "[DBG] "};
  for (int level = 1; level <= 4; ++level) {
    EXPECT_EQ(log.find(tags[level - 1]) != std::string::npos, level <= GetParam().log_level)
        << tags[level - 1];
  }
}

// "4294967295" is 2^32-1. Taken as a signed 32-bit value it is -1, so, as with level 0, no message
// is at or below the level and the file gets no line.
INSTANTIATE_TEST_SUITE_P(Levels, StorageLogLevelTest,
                         testing::Values(LevelCase{"Zero", "0", 0, 0}, LevelCase{"Errors", "1", 1, 1},
                                         LevelCase{"Warnings", "2", 2, 2},
                                         LevelCase{"Debug", "4", 4, 4},
                                         LevelCase{"MinusOne", "4294967295", -1, 0}),
                         [](const testing::TestParamInfo<LevelCase>& i) { return i.param.name; });

}  // namespace
