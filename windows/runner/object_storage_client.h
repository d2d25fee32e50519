#ifndef RUNNER_OBJECT_STORAGE_CLIENT_H_
#define RUNNER_OBJECT_STORAGE_CLIENT_H_

#include <string>

namespace cos_sdk {
class CosConfig;
class StorageApi;
}  // namespace cos_sdk

// Full path of the running executable in the ANSI code page, or "" when the
// module handle cannot be had.
std::string GetExecutablePath();

// The storage SDK's log callback: appends the line unchanged to "test.log" in
// the current directory. A line that cannot be written is dropped.
void WriteStorageLog(const std::string& line);

// Where the storage configuration lies for an executable at
// `executable_path`: its folder followed directly by the asset suffix.
std::string StorageConfigPath(const std::string& executable_path);

// One storage operation's client: reads the configuration beside the
// executable, hooks the SDK's log, and addresses the one fixed bucket.
class ObjectStorageClient {
 public:
  ObjectStorageClient();
  ~ObjectStorageClient();

  ObjectStorageClient(const ObjectStorageClient&) = delete;
  ObjectStorageClient& operator=(const ObjectStorageClient&) = delete;

  // Uploads the file at `local_path` (UTF-8) as `object_key` with storage
  // class STANDARD_IA; returns the object's access URL, or "" on failure.
  std::string Upload(const std::string& local_path, const std::string& object_key);
  // Writes the object into the file at `local_path` (UTF-8).
  bool Download(const std::string& local_path, const std::string& object_key);
  bool Delete(const std::string& object_key);

 private:
  cos_sdk::StorageApi* api_ = nullptr;
  cos_sdk::CosConfig* config_ = nullptr;
  std::string* bucket_name_ = nullptr;
};

#endif  // RUNNER_OBJECT_STORAGE_CLIENT_H_
