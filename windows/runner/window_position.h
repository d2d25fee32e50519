#ifndef RUNNER_WINDOW_POSITION_H_
#define RUNNER_WINDOW_POSITION_H_

#include <cstdint>
#include <string>

// The window's outer rectangle in 96-DPI logical pixels. A field holding
// kPositionNotStored is "not stored"; the reader presets every field to it.
struct WindowPosition {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// A field that holds nothing: INT32_MIN (0x80000000), as the file stores it.
inline constexpr int32_t kPositionNotStored = INT32_MIN;

// Where and how large the window opens when nothing usable is stored.
inline constexpr int32_t kDefaultWindowX = 10;
inline constexpr int32_t kDefaultWindowY = 10;
inline constexpr int32_t kDefaultWindowWidth = 480;
inline constexpr int32_t kDefaultWindowHeight = 960;

// The stored field, or `fallback` when it holds nothing. Every other value,
// 0 and negative ones included, counts as stored.
constexpr int32_t StoredOr(int32_t field, int32_t fallback) {
  return field != kPositionNotStored ? field : fallback;
}

// "window_position.dat": the name both the start-up reader and the window's
// destroy handling pass in.
extern const std::wstring kWindowPositionFile;

// The user's Documents folder, or an empty string when the system has none.
std::wstring GetDocumentsPath();

// Documents\velmora\<file_name>, or the bare file name (current directory)
// when there is no Documents folder. The folder is neither tested nor created.
std::wstring GetWindowPositionFilePath(const std::wstring& file_name);

// Reads up to 16 little-endian bytes over the preset record. Never fails:
// whatever the file does not supply stays unset.
WindowPosition ReadWindowPosition(const std::wstring& file_name);

// Replaces the file with the record's 16 bytes; does nothing when the file
// cannot be opened (e.g. the velmora folder is missing). Reports nothing.
void WriteWindowPosition(const std::wstring& file_name,
                         const WindowPosition& position);

#endif  // RUNNER_WINDOW_POSITION_H_
