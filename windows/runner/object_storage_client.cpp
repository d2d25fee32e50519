/*
 * Wraps the storage SDK for a single operation. The constructor reads the configuration file found
 * beside the executable, routes the SDK's log lines to a file, and builds the API object from that
 * configuration. Upload, Download and Delete each build one request against the fixed bucket and
 * call the API once. On failure they print the result's fields one line each, and they report the
 * outcome as an access URL or a bool.
 */
#include "object_storage_client.h"

#include <windows.h>

#include <share.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cos_config.h"
#include "object_req.h"
#include "object_resp.h"
#include "storage_api.h"
#include "storage_result.h"
#include "text_conversion.h"
#include "velmora_settings.h"

namespace {

constexpr char kBucketName[] = VELMORA_BUCKET_NAME;
constexpr char kServiceDomain[] = VELMORA_SERVICE_DOMAIN;
constexpr char kStorageClass[] = "STANDARD_IA";
constexpr char kStorageLogFile[] = "test.log";

// One write per line: the line is put together first, then written and
// flushed as a whole.
void PrintLine(const char* label, const std::string& value) {
  std::cout << (label + value + '\n') << std::flush;
}

void PrintFailure(const cos_sdk::StorageResult& result) {
  PrintLine("ErrorInfo=", result.GetErrorMsg());
  PrintLine("HttpStatus=", std::to_string(result.GetHttpStatus()));
  PrintLine("ErrorCode=", result.GetErrorCode());
  PrintLine("ErrorMsg=", result.GetErrorMsg());
  PrintLine("ResourceAddr=", result.GetResourceAddr());
  PrintLine("XCosRequestId=", result.GetXCosRequestId());
  PrintLine("XCosTraceId=", result.GetXCosTraceId());
}

}  // namespace

std::string GetExecutablePath() {
  HMODULE module = GetModuleHandleW(nullptr);
  if (module == nullptr) return std::string();
  char path[MAX_PATH] = {};
  // The ANSI call truncates paths longer than MAX_PATH (260) characters.
  GetModuleFileNameA(module, path, MAX_PATH);
  // A path cut by the system may lack its terminating zero before Windows 10.
  path[MAX_PATH - 1] = '\0';
  return std::string(path);
}

std::string StorageConfigPath(const std::string& executable_path) {
  static const char kAssetConfigPath[] = "/data/flutter_assets/assets/file/cos_config.json";
  // Through UTF-16 with the ANSI code page both ways, so the folder comes
  // back byte for byte as the system reported it.
  std::filesystem::path dir(WideFromNarrow(executable_path, CP_ACP));
  std::string folder = NarrowFromWide(dir.parent_path().native(), CP_ACP);
  // The suffix is appended directly. For example, the folder C:\app gives
  // "C:\app/data/flutter_assets/assets/file/cos_config.json". An empty executable path gives just
  // the suffix.
  return folder + kAssetConfigPath;
}

void WriteStorageLog(const std::string& line) {
  // Text mode stores each "\n" as CR LF; no share restriction, so others may
  // read or append meanwhile.
  std::FILE* file = _fsopen(kStorageLogFile, "a", _SH_DENYNO);
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

ObjectStorageClient::ObjectStorageClient() {
  bucket_name_ = new std::string(kBucketName);
  // config_ must exist before api_, since the API is built from *config_.
  config_ = new cos_sdk::CosConfig(StorageConfigPath(GetExecutablePath()));
  config_->SetLogCallback(&WriteStorageLog);
  api_ = new cos_sdk::StorageApi(*config_);
}

ObjectStorageClient::~ObjectStorageClient() {
  delete bucket_name_;
  delete config_;
  delete api_;
}

std::string ObjectStorageClient::Upload(const std::string& local_path,
                                        const std::string& object_key) {
  std::string bucket_name = *bucket_name_;
  std::string object_name = object_key;
  cos_sdk::PutObjectByFileReq req(bucket_name, object_name, local_path);
  req.SetWideCharPath();
  req.SetXCosStorageClass(kStorageClass);
  cos_sdk::PutObjectByFileResp resp;
  cos_sdk::StorageResult result = api_->PutObject(req, &resp);
  if (result.IsSucc()) {
    return "https://" + bucket_name + ".cos." + config_->GetRegion() + "." + kServiceDomain + "/" +
           object_name;
  }
  PrintFailure(result);
  return std::string();
}

bool ObjectStorageClient::Download(const std::string& local_path, const std::string& object_key) {
  std::string bucket_name = *bucket_name_;
  std::string object_name = object_key;
  cos_sdk::GetObjectByFileReq req(bucket_name, object_name, local_path);
  req.SetWideCharPath();
  cos_sdk::GetObjectByFileResp resp;
  cos_sdk::StorageResult result = api_->GetObject(req, &resp);
  if (result.IsSucc()) return true;
  PrintFailure(result);
  return false;
}

bool ObjectStorageClient::Delete(const std::string& object_key) {
  std::string bucket_name = *bucket_name_;
  std::string object_name = object_key;
  cos_sdk::DeleteObjectReq req(bucket_name, object_name);
  cos_sdk::DeleteObjectResp resp;
  cos_sdk::StorageResult result = api_->DeleteObject(req, &resp);
  if (result.IsSucc()) return true;
  PrintFailure(result);
  return false;
}
