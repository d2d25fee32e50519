#include "object_req.h"

#include <cctype>

#include "object_resp.h"

namespace cos_sdk {

namespace {

std::string DropOneLeadingSlash(const std::string& key) {
  if (!key.empty() && key[0] == '/') return key.substr(1);
  return key;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

ObjectReq::ObjectReq(const std::string& bucket_name, const std::string& object_name,
                     const std::string& method)
    : bucket_name_(bucket_name), object_name_(DropOneLeadingSlash(object_name)), method_(method) {}

void ObjectReq::AddHeader(const std::string& name, const std::string& value) {
  headers_[name] = value;
}

void ObjectReq::AddParam(const std::string& name, const std::string& value) {
  params_[name] = value;
}

void PutObjectReq::SetXCosStorageClass(const std::string& storage_class) {
  AddHeader("x-cos-storage-class", storage_class);
}

LocalFileOption::LocalFileOption(const std::string& local_file_path,
                                 const std::string& object_name)
    : local_file_path_(local_file_path.empty() ? "./" + object_name : local_file_path) {}

PutObjectByFileReq::PutObjectByFileReq(const std::string& bucket_name,
                                       const std::string& object_name,
                                       const std::string& local_file_path)
    : PutObjectReq(bucket_name, object_name),
      LocalFileOption(local_file_path, DropOneLeadingSlash(object_name)) {}

GetObjectByFileReq::GetObjectByFileReq(const std::string& bucket_name,
                                       const std::string& object_name,
                                       const std::string& local_file_path)
    : ObjectReq(bucket_name, object_name, "GET"),
      LocalFileOption(local_file_path, DropOneLeadingSlash(object_name)) {}

DeleteObjectReq::DeleteObjectReq(const std::string& bucket_name, const std::string& object_name)
    : ObjectReq(bucket_name, object_name, "DELETE") {}

std::string BaseResp::GetHeader(const std::string& name) const {
  for (const auto& kv : headers_) {
    if (EqualsNoCase(kv.first, name)) return kv.second;
  }
  return std::string();
}

}  // namespace cos_sdk
