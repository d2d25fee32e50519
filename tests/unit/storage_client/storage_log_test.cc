// "test.log": text mode, appended, opened per line, shared with others, and
// a line that cannot be written is dropped without a fuss.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "client_test_support.h"
#include "object_storage_client.h"
#include "temp_dir.h"

namespace {

using velmora_test::ReadBytes;

// dir_ is declared before log_, so its path exists when log_ is initialised. The writer creates
// test.log in the current directory, so each test moves into dir_ before writing.
class StorageLogTest : public testing::Test {
 protected:
  velmora_test::TempDir dir_;
  std::filesystem::path log_ = dir_.path() / "test.log";
};

// Each "\n" becomes "\r\n" and nothing else is added. A message without a line end runs straight
// into the next one, and an empty message writes nothing.
TEST_F(StorageLogTest, LineEndsBecomeCrLfAndNothingIsAdded) {
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  WriteStorageLog("2026-01-01 00:00:00 [INFO] a.cc:F(1) one\n");
  WriteStorageLog("cut line without end");
  WriteStorageLog("two\n");
  WriteStorageLog("");
  WriteStorageLog("a\nb\n");
  EXPECT_EQ(ReadBytes(log_),
            "2026-01-01 00:00:00 [INFO] a.cc:F(1) one\r\ncut line without endtwo\r\na\r\nb\r\n");
}

TEST_F(StorageLogTest, AppendsToWhatIsThere) {
  // test.log already holds a line when the writer runs.
  dir_.Write("test.log", "earlier run\r\n");
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  WriteStorageLog("next\n");
  EXPECT_EQ(ReadBytes(log_), "earlier run\r\nnext\r\n");
}

// The zero byte in the middle is written too, so the writer goes by the string's length and does
// not stop at the first zero. Bytes above 0x7F arrive unchanged.
TEST_F(StorageLogTest, BytesOutsideAsciiAndZeroBytesAreKept) {
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  const std::string line = std::string("key=\xE4\xB8\xAD\xE6\x96\x87 z=") + '\0' + "!\n";
  WriteStorageLog(line);
  EXPECT_EQ(ReadBytes(log_), line.substr(0, line.size() - 1) + "\r\n");
}

// The probe opens the read-only file for appending. If that succeeds, this account can write the
// file regardless, so the test proves nothing and is skipped after the attribute is cleared.
TEST_F(StorageLogTest, ReadOnlyFileStaysUnchanged) {
  dir_.Write("test.log", "kept\r\n");
  ASSERT_TRUE(SetFileAttributesW(log_.c_str(), FILE_ATTRIBUTE_READONLY));
  // Under Wine the attribute is the Unix mode, which does not bind root.
  HANDLE probe = CreateFileW(log_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesW(log_.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this user may write read-only files";
  }
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  WriteStorageLog("lost\n");
  // The attribute is cleared first, so the file is an ordinary one again when it is read back.
  SetFileAttributesW(log_.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(log_), "kept\r\n");
}

TEST_F(StorageLogTest, LineIsDroppedWhileSomeoneHoldsTheFileExclusively) {
  dir_.Write("test.log", "kept\r\n");
  // A share mode of 0 refuses every other open, so the writer's open fails and its line is lost.
  HANDLE exclusive = CreateFileW(log_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  {
    velmora_test::ScopedCurrentDirectory cwd(dir_.path());
    WriteStorageLog("lost\n");
  }
  CloseHandle(exclusive);
  EXPECT_EQ(ReadBytes(log_), "kept\r\n");
}

TEST_F(StorageLogTest, OthersMayReadAndAppendMeanwhile) {
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  WriteStorageLog("first\n");
  // This open succeeds only because the writer has closed its own handle or shares the file for
  // reading and writing.
  HANDLE other = CreateFileW(log_.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  WriteStorageLog("second\n");
  DWORD written = 0;
  // The other handle's line lands between "second" and "third", so each write by the writer goes
  // to the file's current end.
  ASSERT_TRUE(WriteFile(other, "other\r\n", 7, &written, nullptr));
  WriteStorageLog("third\n");
  char buffer[64] = {};
  DWORD read = 0;
  // The other handle has been appending, so it is moved back to the start before reading.
  SetFilePointer(other, 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(other, buffer, sizeof(buffer) - 1, &read, nullptr));
  CloseHandle(other);
  EXPECT_EQ(std::string(buffer, read), "first\r\nsecond\r\nother\r\nthird\r\n");
}

TEST_F(StorageLogTest, FolderNamedTestLogDropsTheLine) {
  // A folder occupies the name, so the writer cannot open a file there. Afterwards the folder
  // still exists and holds nothing.
  std::filesystem::create_directories(log_);
  velmora_test::ScopedCurrentDirectory cwd(dir_.path());
  WriteStorageLog("nowhere\n");
  EXPECT_TRUE(std::filesystem::is_directory(log_));
  EXPECT_TRUE(std::filesystem::is_empty(log_));
}

}  // namespace
