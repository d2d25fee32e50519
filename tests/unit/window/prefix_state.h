#ifndef TESTS_UNIT_WINDOW_PREFIX_STATE_H_
#define TESTS_UNIT_WINDOW_PREFIX_STATE_H_

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The user's Documents folder as the shell reports it ("" when none).
std::wstring DocumentsFolder();

// Documents\velmora.
std::wstring VelmoraFolder();

// Documents\velmora\window_position.dat.
std::wstring PositionFilePath();

bool PathExists(const std::wstring& path);
std::vector<uint8_t> ReadAllBytes(const std::wstring& path);
bool WriteAllBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);

// Moves any existing Documents\velmora aside so that each test starts without
// it, and puts it back, untouched, when the test ends.
class VelmoraFolderGuard {
 public:
  VelmoraFolderGuard();
  ~VelmoraFolderGuard();

  // Creates an empty Documents\velmora.
  bool CreateFolder();

 private:
  std::wstring folder_;
  std::wstring saved_;
  bool had_folder_ = false;
};

// Keeps HKCU\...\Personalize "AppsUseLightTheme" as it was before the test.
class ThemeValueGuard {
 public:
  ThemeValueGuard();
  ~ThemeValueGuard();

  bool SetDword(DWORD value);
  bool SetQword(uint64_t value);
  bool SetString(const std::wstring& value);
  bool Remove();

 private:
  bool Set(DWORD type, const void* data, DWORD size);

  bool key_existed_ = false;
  bool value_existed_ = false;
  DWORD type_ = 0;
  std::vector<uint8_t> data_;
};

#endif  // TESTS_UNIT_WINDOW_PREFIX_STATE_H_
