#include "local_file.h"

#include <atomic>
#include <climits>
#include <cwchar>

#include "sdk_text.h"

namespace cos_sdk {

namespace {

// A download asks for a background flush each time this much more is
// written: large enough that a flush is worth its call, small enough that
// little is left for the flush before the move.
constexpr uint64_t kFlushStep = 32 << 20;

// The code of the call that just failed; never 0, which would read as none.
DWORD FailureCode() {
  const DWORD code = GetLastError();
  return code != 0 ? code : ERROR_WRITE_FAULT;
}

}  // namespace

bool LocalFile::OpenRead(const std::wstring& path) {
  Close();
  handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool LocalFile::CreateNew(const std::wstring& path) {
  Close();
  handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool LocalFile::OpenWrite(const std::wstring& path) {
  Close();
  handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool LocalFile::Size(uint64_t* size) const {
  LARGE_INTEGER li;
  if (!GetFileSizeEx(handle_, &li)) return false;
  *size = static_cast<uint64_t>(li.QuadPart);
  return true;
}

bool LocalFile::Read(char* buf, size_t length, size_t* got) {
  *got = 0;
  while (length > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(length > (1u << 30) ? (1u << 30) : length);
    if (!ReadFile(handle_, buf, want, &n, nullptr)) return false;
    if (n == 0) break;
    buf += n;
    length -= n;
    *got += n;
  }
  return true;
}

bool LocalFile::Write(const char* buf, size_t length) {
  while (length > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(length > (1u << 30) ? (1u << 30) : length);
    if (!WriteFile(handle_, buf, want, &n, nullptr) || n == 0) return false;
    buf += n;
    length -= n;
  }
  return true;
}

bool LocalFile::Flush() { return FlushFileBuffers(handle_) != 0; }

bool LocalFile::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  const BOOL ok = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return ok != 0;
}

BackgroundFlush::BackgroundFlush(const std::wstring& path) {
  // Without its handle it flushes nothing: the flush before the move still
  // puts everything on the disk, only later.
  if (file_.OpenWrite(path)) thread_ = std::thread([this] { Run(); });
}

BackgroundFlush::~BackgroundFlush() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundFlush::Request() {
  std::lock_guard<std::mutex> lock(mutex_);
  requested_ = true;
  cv_.notify_all();
}

unsigned long BackgroundFlush::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (thread_.joinable()) cv_.wait(lock, [this] { return !requested_ && !busy_; });
  return failure_;
}

void BackgroundFlush::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return requested_ || stop_; });
    if (stop_) return;
    requested_ = false;
    busy_ = true;
    lock.unlock();
    const DWORD error = file_.Flush() ? 0 : FailureCode();
    lock.lock();
    busy_ = false;
    if (failure_ == 0) failure_ = error;
    cv_.notify_all();
  }
}

std::wstring DownloadFile::TempNameFor(const std::wstring& target, unsigned serial) {
  size_t folder_end = target.find_last_of(L"\\/");
  if (folder_end != std::wstring::npos) {
    ++folder_end;
  } else if (target.size() >= 2 && target[1] == L':') {
    folder_end = 2;  // "C:name" is relative to that drive's current folder
  } else {
    folder_end = 0;
  }
  wchar_t name[32];
  swprintf(name, 32, L".cos%lx-%x.tmp", static_cast<unsigned long>(GetCurrentProcessId() & 0xFFFF),
           serial & 0xFFFFFu);
  return target.substr(0, folder_end) + name;
}

bool DownloadFile::Create(const std::wstring& target, const std::string& shown,
                          std::string* error) {
  static std::atomic<unsigned> serial{0};
  target_ = target;
  shown_ = shown;
  DWORD last = 0;
  // Another process's leftover may hold a name: take the next one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring temp = TempNameFor(target, serial.fetch_add(1) + GetTickCount());
    if (file_.CreateNew(temp)) {
      temp_ = temp;
      return true;
    }
    last = GetLastError();
    if (last != ERROR_FILE_EXISTS && last != ERROR_ALREADY_EXISTS) break;
  }
  *error = "cannot create a file beside " + shown + " (" + SystemErrorText(last) + ")";
  return false;
}

bool DownloadFile::Write(const char* buf, size_t length, std::string* error) {
  if (!file_.Write(buf, length)) {
    *error = "writing beside " + shown_ + " failed (" + SystemErrorText(GetLastError()) + ")";
    return false;
  }
  unflushed_ += length;
  if (unflushed_ >= kFlushStep) {
    unflushed_ = 0;
    if (!flush_) flush_.reset(new BackgroundFlush(temp_));
    flush_->Request();
  }
  return true;
}

bool DownloadFile::Commit(std::string* error) {
  // Without the flush the move could reach the disk before the data, and a
  // power loss then would leave the target with neither content.
  unsigned long flush_error = flush_ ? flush_->Finish() : 0;
  flush_.reset();
  if (flush_error == 0 && !file_.Flush()) flush_error = FailureCode();
  if (flush_error != 0) {
    *error = "flushing the downloaded file failed (" + SystemErrorText(flush_error) + ")";
    return false;
  }
  if (!file_.Close()) {
    *error = "closing the downloaded file failed (" + SystemErrorText(GetLastError()) + ")";
    return false;
  }
  if (!MoveFileExW(temp_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = "cannot move the downloaded file to " + shown_ + " (" +
             SystemErrorText(GetLastError()) + ")";
    return false;
  }
  committed_ = true;
  return true;
}

DownloadFile::~DownloadFile() {
  flush_.reset();  // its handle and thread go before the file may be removed
  file_.Close();
  if (!committed_ && !temp_.empty()) DeleteFileW(temp_.c_str());
}

}  // namespace cos_sdk
