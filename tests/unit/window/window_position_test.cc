/*
 * Checks how window positions are stored: a 16-byte little-endian record of four int32 fields,
 * kept in a file inside VelmoraFolder() under Documents, or in the current directory when the
 * shell reports no Documents folder. A read starts from a preset record with every field set to
 * kUnset and overwrites it byte by byte with whatever the file holds, so a short file fills only
 * the leading bytes. A write replaces the file with exactly 16 bytes, but only when the folder
 * exists and the file can be opened. The fixture creates an empty folder for each case, and the
 * guard classes put back the user's Documents folder and current directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "prefix_state.h"
#include "temp_dir.h"
#include "window_position.h"

// Found by argument-dependent lookup for the global record.
void PrintTo(const WindowPosition& p, std::ostream* os) {
  *os << p.x << "," << p.y << " " << p.width << "x" << p.height;
}

namespace {

// Every field of the preset record starts with this value, and a read that fails returns it
// unchanged in all four fields.
constexpr int32_t kUnset = INT32_MIN;

// 100, -20, 480, 960.
const std::vector<uint8_t> kExample = {0x64, 0x00, 0x00, 0x00, 0xEC, 0xFF,
                                       0xFF, 0xFF, 0xE0, 0x01, 0x00, 0x00,
                                       0xC0, 0x03, 0x00, 0x00};

// a is taken by value, so the caller's vector is left unchanged.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void ExpectPosition(const WindowPosition& p, int32_t x, int32_t y,
                    int32_t width, int32_t height) {
  EXPECT_EQ(p.x, x);
  EXPECT_EQ(p.y, y);
  EXPECT_EQ(p.width, width);
  EXPECT_EQ(p.height, height);
}

class WindowPositionFileTest : public ::testing::Test {
 protected:
  // The folder helpers build their paths from the Documents folder, so a case cannot run without
  // it.
  void SetUp() override {
    ASSERT_FALSE(DocumentsFolder().empty());
    ASSERT_TRUE(folder_.CreateFolder());
  }

  VelmoraFolderGuard folder_;
};

struct ReadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t x, y, width, height;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name << ", " << c.bytes.size() << " bytes";
}

class ReadWindowPositionTest
    : public WindowPositionFileTest,
      public ::testing::WithParamInterface<ReadCase> {};

// Each case writes its raw bytes to the file first and then checks what the reader decodes from
// them.
TEST_P(ReadWindowPositionTest, FillsThePresetRecordFromTheFile) {
  const ReadCase& c = GetParam();
  ASSERT_TRUE(WriteAllBytes(PositionFilePath(), c.bytes));
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), c.x, c.y, c.width,
                 c.height);
  // Reading never changes the file.
  EXPECT_EQ(ReadAllBytes(PositionFilePath()), c.bytes);
}

// Partial files show the byte-by-byte overlay. With SixZeroBytes, x becomes 0, and y's two low
// bytes are already zero in kUnset, so y still equals kUnset. With ThreeBytes, only x's top byte
// keeps its preset value. With TwentyBytes, the bytes after the first 16 are ignored.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadWindowPositionTest,
    ::testing::Values(
        ReadCase{"Empty", {}, kUnset, kUnset, kUnset, kUnset},
        ReadCase{"Exact", kExample, 100, -20, 480, 960},
        ReadCase{"WidthUnset",
                 {0x64, 0, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0xC0,
                  0x03, 0, 0},
                 100, -20, kUnset, 960},
        // y keeps the high-order bytes 00 80 of the preset.
        ReadCase{"SixBytes",
                 {0x64, 0x00, 0x00, 0x00, 0xEC, 0xFF},
                 100, static_cast<int32_t>(0x8000FFECu), kUnset, kUnset},
        ReadCase{"SixZeroBytes", {0, 0, 0, 0, 0, 0}, 0, kUnset, kUnset, kUnset},
        ReadCase{"ThreeBytes",
                 {0x01, 0x02, 0x03},
                 static_cast<int32_t>(0x80030201u), kUnset, kUnset, kUnset},
        ReadCase{"TwentyBytes", Concat(kExample, {1, 2, 3, 4}), 100, -20, 480,
                 960},
        ReadCase{"Extremes",
                 {0x01, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0xFF,
                  0xFF, 0xFF, 0xFF},
                 INT32_MIN + 1, INT32_MAX, 0, -1}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      return std::string(info.param.name);
    });

// With no file at all, every field keeps the preset value.
TEST_F(WindowPositionFileTest, NoFileReadsAllUnset) {
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), kUnset, kUnset,
                 kUnset, kUnset);
}

TEST_F(WindowPositionFileTest, WriteStoresSixteenLittleEndianBytes) {
  WriteWindowPosition(kWindowPositionFile, WindowPosition{100, -20, 480, 960});
  EXPECT_EQ(ReadAllBytes(PositionFilePath()), kExample);
}

class WindowPositionRoundTripTest
    : public WindowPositionFileTest,
      public ::testing::WithParamInterface<WindowPosition> {};

// Every write produces exactly 16 bytes, whatever the values are.
TEST_P(WindowPositionRoundTripTest, ReadsBackWhatWasWritten) {
  const WindowPosition& p = GetParam();
  WriteWindowPosition(kWindowPositionFile, p);
  EXPECT_EQ(ReadAllBytes(PositionFilePath()).size(), 16u);
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), p.x, p.y, p.width,
                 p.height);
}

// The last case writes kUnset as a real value; it is stored and read back like any other number.
INSTANTIATE_TEST_SUITE_P(
    Values, WindowPositionRoundTripTest,
    ::testing::Values(WindowPosition{10, 10, 480, 960},
                      WindowPosition{-1920, -5, 800, 600},
                      WindowPosition{-10, -10, 0, -1},
                      WindowPosition{INT32_MIN + 1, INT32_MAX, 1, 2},
                      WindowPosition{kUnset, kUnset, 480, 960}));

TEST_F(WindowPositionFileTest, WriteOverALongerFileLeavesSixteenBytes) {
  // After writing, a 40-byte file must be cut down to the 16-byte record.
  ASSERT_TRUE(WriteAllBytes(PositionFilePath(), std::vector<uint8_t>(40, 0xAB)));
  WriteWindowPosition(kWindowPositionFile, WindowPosition{100, -20, 480, 960});
  EXPECT_EQ(ReadAllBytes(PositionFilePath()), kExample);
}

// Other instances of the program may have the file open at the same time.
TEST_F(WindowPositionFileTest, WorksWhileAnotherHandleHasTheFileOpen) {
  // The other handle allows shared reading and writing, so both the reader and the writer must
  // open the file with sharing compatible with it.
  ASSERT_TRUE(WriteAllBytes(PositionFilePath(), kExample));
  HANDLE other = CreateFileW(PositionFilePath().c_str(),
                             GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), 100, -20, 480, 960);
  WriteWindowPosition(kWindowPositionFile, WindowPosition{1, 2, 3, 4});
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), 1, 2, 3, 4);
  CloseHandle(other);
}

TEST_F(WindowPositionFileTest, FileLockedAgainstReadingReadsAllUnset) {
  ASSERT_TRUE(WriteAllBytes(PositionFilePath(), kExample));
  // A share mode of 0 denies all other access, so the reader cannot open the file and returns the
  // preset record.
  HANDLE locker = CreateFileW(PositionFilePath().c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), kUnset, kUnset,
                 kUnset, kUnset);
  // A write that cannot open the file leaves it as it was.
  WriteWindowPosition(kWindowPositionFile, WindowPosition{1, 2, 3, 4});
  CloseHandle(locker);
  EXPECT_EQ(ReadAllBytes(PositionFilePath()), kExample);
}

// Documents\velmora\<name> holds for any file name, not just the default one.
TEST_F(WindowPositionFileTest, PathIsVelmoraUnderDocuments) {
  EXPECT_EQ(GetDocumentsPath(), DocumentsFolder());
  EXPECT_EQ(GetWindowPositionFilePath(kWindowPositionFile), PositionFilePath());
  EXPECT_EQ(GetWindowPositionFilePath(L"other.dat"),
            DocumentsFolder() + L"\\velmora\\other.dat");
  EXPECT_EQ(kWindowPositionFile, L"window_position.dat");
}

// The path reaches the system as UTF-16.
TEST_F(WindowPositionFileTest, FileNameOutsideTheAnsiCodePage) {
  // The name includes a character outside the Basic Multilingual Plane, written as a surrogate
  // pair in UTF-16.
  const std::wstring name = L"\u4f4d\u7f6e-\u03a9-\U0001F5D4.dat";
  WriteWindowPosition(name, WindowPosition{7, 8, 9, 10});
  EXPECT_TRUE(PathExists(VelmoraFolder() + L"\\" + name));
  ExpectPosition(ReadWindowPosition(name), 7, 8, 9, 10);
}

// Nothing creates Documents\velmora: without it nothing is saved.
TEST(WindowPositionNoFolderTest, MissingFolderReadsUnsetAndWritesNothing) {
  // The guard has not been asked to create the folder, so the folder does not exist for this test.
  VelmoraFolderGuard folder;
  ASSERT_FALSE(PathExists(VelmoraFolder()));
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), kUnset, kUnset,
                 kUnset, kUnset);
  // Writing does not create the missing folder.
  WriteWindowPosition(kWindowPositionFile, WindowPosition{1, 2, 3, 4});
  EXPECT_FALSE(PathExists(VelmoraFolder()));
}

// A file where the folder should be is not a folder either.
TEST(WindowPositionNoFolderTest, FileInPlaceOfTheFolder) {
  VelmoraFolderGuard folder;
  // A file sits at the folder's path, so opening the position file under it fails.
  ASSERT_TRUE(WriteAllBytes(VelmoraFolder(), kExample));
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), kUnset, kUnset,
                 kUnset, kUnset);
  WriteWindowPosition(kWindowPositionFile, WindowPosition{1, 2, 3, 4});
  EXPECT_EQ(ReadAllBytes(VelmoraFolder()), kExample);
  // The file is deleted here because the guard's destructor only deals with the folder.
  DeleteFileW(VelmoraFolder().c_str());
}

// Moves the prefix's Documents folder away for one test, so that the shell
// reports none.
class DocumentsHiddenGuard {
 public:
  // The hidden name ends with the process ID, so two test processes do not pick the same name.
  DocumentsHiddenGuard() : documents_(DocumentsFolder()) {
    hidden_ = documents_ + L".hidden-" + std::to_wstring(GetCurrentProcessId());
    // The folder is moved back only if this move succeeded.
    moved_ = MoveFileW(documents_.c_str(), hidden_.c_str()) != FALSE;
  }
  ~DocumentsHiddenGuard() {
    if (moved_) MoveFileW(hidden_.c_str(), documents_.c_str());
  }
  bool moved() const { return moved_; }

 private:
  std::wstring documents_;
  std::wstring hidden_;
  bool moved_ = false;
};

class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::wstring& path) {
    wchar_t old[MAX_PATH];
    // Saves the current directory so the destructor can switch back to it.
    old_.assign(old, GetCurrentDirectoryW(MAX_PATH, old));
    SetCurrentDirectoryW(path.c_str());
  }
  ~CurrentDirectoryGuard() { SetCurrentDirectoryW(old_.c_str()); }

 private:
  std::wstring old_;
};

TEST(WindowPositionNoDocumentsTest, UsesTheCurrentDirectory) {
  // Teardown runs in reverse order of declaration: Documents comes back first, then the old
  // directory is made current again, and only then is the temporary directory removed.
  velmora_test::TempDir cwd;
  CurrentDirectoryGuard in_cwd(cwd.path().wstring());
  DocumentsHiddenGuard hidden;
  ASSERT_TRUE(hidden.moved());
  // With an empty Documents path, the file path is just the bare file name, which the system
  // resolves against the current directory.
  ASSERT_EQ(GetDocumentsPath(), L"");
  EXPECT_EQ(GetWindowPositionFilePath(kWindowPositionFile),
            L"window_position.dat");

  const std::wstring file = (cwd.path() / L"window_position.dat").wstring();
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), kUnset, kUnset,
                 kUnset, kUnset);
  // The file is written to the temporary current directory and read back from there.
  WriteWindowPosition(kWindowPositionFile, WindowPosition{100, -20, 480, 960});
  EXPECT_EQ(ReadAllBytes(file), kExample);
  ExpectPosition(ReadWindowPosition(kWindowPositionFile), 100, -20, 480, 960);
}

}  // namespace
