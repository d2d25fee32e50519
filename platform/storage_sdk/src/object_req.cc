/*
 * Builds the request objects of the object operations. Each stores the bucket, the key with at
 * most one leading slash removed, and its HTTP method, and collects headers and query parameters
 * by name for the sender to sign and write. The by-file requests also carry a local path, taken
 * from the key when none is given. A response's headers are looked up by name regardless of ASCII
 * case.
 */
#include "object_req.h"

#include "object_resp.h"
#include "sdk_text.h"

namespace cos_sdk {

namespace {

// Strips exactly one slash: "//a" becomes "/a", and "a/" is left as it is.
std::string DropOneLeadingSlash(const std::string& key) {
  if (!key.empty() && key[0] == '/') return key.substr(1);
  return key;
}

}  // namespace

ObjectReq::ObjectReq(const std::string& bucket_name, const std::string& object_name,
                     const std::string& method)
    : bucket_name_(bucket_name), object_name_(DropOneLeadingSlash(object_name)), method_(method) {}

// A second call with the same exact name replaces the first value; names that differ only in case
// are kept apart.
void ObjectReq::AddHeader(const std::string& name, const std::string& value) {
  headers_[name] = value;
}

void ObjectReq::AddParam(const std::string& name, const std::string& value) {
  params_[name] = value;
}

void PutObjectReq::SetXCosStorageClass(const std::string& storage_class) {
  AddHeader("x-cos-storage-class", storage_class);
}

// An empty path means the key below the current folder, so key "a/b" gives "./a/b"; the flag
// records this so that the key itself is checked before it is used as a path.
LocalFileOption::LocalFileOption(const std::string& local_file_path,
                                 const std::string& object_name)
    : local_file_path_(local_file_path.empty() ? "./" + object_name : local_file_path),
      local_path_from_key_(local_file_path.empty()) {}

// The key is stripped here too, since this base gets the raw name: "/x" gives "./x", not ".//x".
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

// The first header whose name matches wins. An absent header and an empty one both give "".
std::string BaseResp::GetHeader(const std::string& name) const {
  for (const auto& kv : headers_) {
    if (EqualsNoCase(kv.first, name)) return kv.second;
  }
  return std::string();
}

}  // namespace cos_sdk
