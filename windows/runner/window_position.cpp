/*
 * Saves and loads the window's outer rectangle as a fixed 16-byte record of four little-endian
 * 32-bit fields (x, y, width, height), in a file under the user's Documents folder or the bare
 * name when there is none. Reading starts from a record preset to "not stored" and overwrites only
 * the bytes the file supplies. Writing truncates the file and writes the record whole. File and
 * path buffers live in ScopedHandle wrappers bound to their release functions.
 */
#include "window_position.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstddef>
#include <cstring>

#include "scoped_handle.h"

const std::wstring kWindowPositionFile = L"window_position.dat";

namespace {

constexpr size_t kRecordBytes = 16;

using FileHandle = ScopedHandle<HANDLE, &CloseHandle>;

// Other instances of the program may hold the file open at the same time.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Failure yields an empty FileHandle, so callers only test it for truth and never see
// INVALID_HANDLE_VALUE.
FileHandle OpenFile(const std::wstring& path, DWORD access, DWORD disposition) {
  HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return FileHandle();
  }
  return FileHandle(handle);
}

void PutLittleEndian(int32_t value, unsigned char* out) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<unsigned char>(bits >> (8 * i));
  }
}

// The memcpy turns the unsigned bits into a signed value without a narrowing conversion, e.g.
// bytes 00 00 00 80 give 0x80000000 and so INT32_MIN, which is kPositionNotStored.
int32_t GetLittleEndian(const unsigned char* in) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  }
  int32_t value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace

std::wstring GetDocumentsPath() {
  PWSTR raw_path = nullptr;
  HRESULT result =
      SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &raw_path);
  // The buffer must be freed even when the call fails.
  ScopedHandle<wchar_t*, &CoTaskMemFree> path(raw_path);
  if (FAILED(result) || !path) {
    return std::wstring();
  }
  return std::wstring(path.get());
}

std::wstring GetWindowPositionFilePath(const std::wstring& file_name) {
  std::wstring documents_path = GetDocumentsPath();
  if (documents_path.empty()) {
    return file_name;
  }
  return documents_path + L"\\velmora\\" + file_name;
}

WindowPosition ReadWindowPosition(const std::wstring& file_name) {
  unsigned char bytes[kRecordBytes];
  // A missing or short file leaves the rest of the preset in place, e.g. a 6-byte file sets x and
  // the low two bytes of y, while y's upper two bytes stay from the preset.
  for (size_t offset = 0; offset < kRecordBytes; offset += 4) {
    PutLittleEndian(kPositionNotStored, bytes + offset);
  }

  FileHandle file = OpenFile(GetWindowPositionFilePath(file_name), GENERIC_READ,
                             OPEN_EXISTING);
  if (file) {
    size_t filled = 0;
    // ReadFile may return fewer bytes than asked; a zero count means end of file and ends the
    // loop.
    while (filled < kRecordBytes) {
      DWORD read = 0;
      if (!ReadFile(file.get(), bytes + filled,
                    static_cast<DWORD>(kRecordBytes - filled), &read, nullptr) ||
          read == 0) {
        break;
      }
      filled += read;
    }
  }

  WindowPosition position;
  position.x = GetLittleEndian(bytes + 0);
  position.y = GetLittleEndian(bytes + 4);
  position.width = GetLittleEndian(bytes + 8);
  position.height = GetLittleEndian(bytes + 12);
  return position;
}

void WriteWindowPosition(const std::wstring& file_name,
                         const WindowPosition& position) {
  FileHandle file = OpenFile(GetWindowPositionFilePath(file_name), GENERIC_WRITE,
                             CREATE_ALWAYS);
  if (!file) {
    return;
  }
  unsigned char bytes[kRecordBytes];
  PutLittleEndian(position.x, bytes + 0);
  PutLittleEndian(position.y, bytes + 4);
  PutLittleEndian(position.width, bytes + 8);
  PutLittleEndian(position.height, bytes + 12);
  size_t written_total = 0;
  // CREATE_ALWAYS has already emptied the file, so a write that stops early leaves a short record,
  // which the reader pads with the preset.
  while (written_total < kRecordBytes) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes + written_total,
                   static_cast<DWORD>(kRecordBytes - written_total), &written,
                   nullptr) ||
        written == 0) {
      break;
    }
    written_total += written;
  }
}
