#ifndef COS_SDK_SRC_LOCAL_FILE_H_
#define COS_SDK_SRC_LOCAL_FILE_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cos_sdk {

// An open file handle, closed with its owner.
class LocalFile {
 public:
  LocalFile() = default;
  ~LocalFile() { Close(); }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  bool OpenRead(const std::wstring& path);
  // Never opens an existing file: the name must be new.
  bool CreateNew(const std::wstring& path);
  bool Size(uint64_t* size) const;
  // Fills `buf` with `length` bytes unless the file ends first.
  bool Read(char* buf, size_t length, size_t* got);
  bool Write(const char* buf, size_t length);
  // Puts what was written on the disk itself, past every cache.
  bool Flush();
  bool Close();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A download's file: written under a short name of its own in the target's
// folder and moved over the target only when complete, so that a failure
// never touches a file that was there. Removed again unless committed.
class DownloadFile {
 public:
  DownloadFile() = default;
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // `shown` names the target in messages.
  bool Create(const std::wstring& target, const std::string& shown, std::string* error);
  bool Write(const char* buf, size_t length, std::string* error);
  // Flushes and closes the file and puts it in the target's place, with the
  // move itself on the disk before this returns: a power loss at any moment
  // leaves the old content or the new one.
  bool Commit(std::string* error);

  // The temporary name for `target`: its folder part followed by a name of
  // fewer than 20 characters (`serial` tells tries apart).
  static std::wstring TempNameFor(const std::wstring& target, unsigned serial);

 private:
  LocalFile file_;
  std::wstring target_;
  std::wstring temp_;
  std::string shown_;
  bool committed_ = false;
};

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_LOCAL_FILE_H_
