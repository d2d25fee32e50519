#ifndef COS_SDK_SRC_LOCAL_FILE_H_
#define COS_SDK_SRC_LOCAL_FILE_H_

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace cos_sdk {

// An open file handle, closed with its owner.
class LocalFile {
 public:
  LocalFile() = default;
  ~LocalFile() { Close(); }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  bool OpenRead(const std::wstring& path);
  // Never opens an existing file: the name must be new. Others may not read
  // or delete it; only a second writer may open it, for a flush.
  bool CreateNew(const std::wstring& path);
  // A second handle to a file created here, for writing.
  bool OpenWrite(const std::wstring& path);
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

// Flushes a file being written through a handle of its own on a thread of
// its own, so that the disk takes a large download while it arrives rather
// than all of it in the flush before the move. A handle of its own, since
// the system serialises the calls on one synchronous handle: a flush through
// the writer's would hold up its writes.
class BackgroundFlush {
 public:
  explicit BackgroundFlush(const std::wstring& path);
  // Waits for the flush under way.
  ~BackgroundFlush();
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // Asks for a flush of what is written so far and returns at once; asks
  // made during a flush are one more flush.
  void Request();
  // Waits until no flush is asked for or under way. The error code of the
  // first flush that failed, else 0.
  unsigned long Finish();

 private:
  void Run();

  LocalFile file_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool requested_ = false;
  bool busy_ = false;
  bool stop_ = false;
  unsigned long failure_ = 0;
  std::thread thread_;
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
  std::unique_ptr<BackgroundFlush> flush_;  // from the first flush step on
  uint64_t unflushed_ = 0;                  // bytes written since the last ask
};

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_LOCAL_FILE_H_
