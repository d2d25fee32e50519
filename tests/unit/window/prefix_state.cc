/*
 * Helpers for window tests that touch per-user state: the Documents\velmora folder with its
 * position file, and the HKCU AppsUseLightTheme registry value. Two guards save state in their
 * constructors and restore it in their destructors. VelmoraFolderGuard renames an existing folder
 * to a uniquely named sibling and back. ThemeValueGuard copies the value's type and bytes, then
 * rewrites or deletes it. A guard must be built before the test changes anything, since its
 * destructor is the only restore step.
 */
#include "prefix_state.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

namespace {

constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

// The process id, tick count and per-process counter keep names distinct for guards made in the
// same millisecond or in parallel processes, for example "1234-5678-1".
std::wstring UniqueSuffix() {
  static int counter = 0;
  return std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter);
}

}  // namespace

std::wstring DocumentsFolder() {
  PWSTR path = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
  // CoTaskMemFree accepts null, so the path is freed whether or not the query succeeded.
  std::wstring copy = SUCCEEDED(result) && path ? path : L"";
  CoTaskMemFree(path);
  return copy;
}

std::wstring VelmoraFolder() { return DocumentsFolder() + L"\\velmora"; }

std::wstring PositionFilePath() {
  return VelmoraFolder() + L"\\window_position.dat";
}

bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> ReadAllBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  // Sharing read and write lets the file be read while another handle has it open; a missing file
  // returns an empty vector, the same as an empty file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  uint8_t buffer[256];
  DWORD read = 0;
  // The loop stops at end of file (read is 0) or on a read error, keeping whatever was read so
  // far.
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    bytes.insert(bytes.end(), buffer, buffer + read);
  }
  CloseHandle(file);
  return bytes;
}

bool WriteAllBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // For an empty vector WriteFile is skipped, because CREATE_ALWAYS has already truncated the file
  // and written stays 0, which equals the size.
  BOOL ok = bytes.empty() ||
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                      &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

VelmoraFolderGuard::VelmoraFolderGuard() : folder_(VelmoraFolder()) {
  had_folder_ = PathExists(folder_);
  if (had_folder_) {
    saved_ = DocumentsFolder() + L"\\velmora.saved-" + UniqueSuffix();
    // If the rename fails, saved_ is cleared, and the destructor then leaves the original folder
    // untouched.
    if (!MoveFileW(folder_.c_str(), saved_.c_str())) {
      saved_.clear();
    }
  }
}

VelmoraFolderGuard::~VelmoraFolderGuard() {
  if (had_folder_ && saved_.empty()) {
    return;  // Could not move it aside, so the test never replaced it.
  }
  std::error_code ignored;
  // The folder is removed only when there was none before or it was moved aside, so the test's own
  // contents never mix with the restored folder.
  std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
  if (had_folder_) {
    MoveFileW(saved_.c_str(), folder_.c_str());
  }
}

bool VelmoraFolderGuard::CreateFolder() {
  return CreateDirectoryW(folder_.c_str(), nullptr) != FALSE;
}

ThemeValueGuard::ThemeValueGuard() {
  HKEY key;
  // The value's size is read first, then its bytes; the second resize trims data_ to the size
  // actually returned.
  key_existed_ = RegOpenKeyExW(HKEY_CURRENT_USER, kThemeKey, 0, KEY_READ,
                               &key) == ERROR_SUCCESS;
  if (key_existed_) {
    DWORD size = 0;
    if (RegQueryValueExW(key, kThemeValue, nullptr, &type_, nullptr, &size) ==
        ERROR_SUCCESS) {
      data_.resize(size);
      value_existed_ = RegQueryValueExW(key, kThemeValue, nullptr, &type_,
                                        data_.data(), &size) == ERROR_SUCCESS;
      data_.resize(size);
    }
    RegCloseKey(key);
  }
}

// There are three outcomes: rewrite the original type and bytes, delete a value the test added
// under an existing key, or delete the key when it did not exist at all.
ThemeValueGuard::~ThemeValueGuard() {
  if (value_existed_) {
    Set(type_, data_.data(), static_cast<DWORD>(data_.size()));
  } else if (key_existed_) {
    Remove();
  } else {
    RegDeleteKeyW(HKEY_CURRENT_USER, kThemeKey);
  }
}

bool ThemeValueGuard::Set(DWORD type, const void* data, DWORD size) {
  // RegSetKeyValueW creates the key when it is missing, which is why the destructor may have to
  // delete the key.
  return RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, type, data,
                         size) == ERROR_SUCCESS;
}

bool ThemeValueGuard::SetDword(DWORD value) {
  return Set(REG_DWORD, &value, sizeof(value));
}

bool ThemeValueGuard::SetQword(uint64_t value) {
  return Set(REG_QWORD, &value, sizeof(value));
}

bool ThemeValueGuard::SetString(const std::wstring& value) {
  // The size counts the terminating null, so L"1" is written as 4 bytes.
  return Set(REG_SZ, value.c_str(),
             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool ThemeValueGuard::Remove() {
  LSTATUS status =
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue);
  // A value that is already missing counts as success, so Remove can be called repeatedly.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
