#ifndef COS_SDK_OBJECT_REQ_H_
#define COS_SDK_OBJECT_REQ_H_

#include <map>
#include <string>

namespace cos_sdk {

// One request on one object. The key is kept without one leading "/".
class ObjectReq {
 public:
  ObjectReq(const std::string& bucket_name, const std::string& object_name,
            const std::string& method);
  virtual ~ObjectReq() = default;

  const std::string& GetBucketName() const { return bucket_name_; }
  const std::string& GetObjectName() const { return object_name_; }
  const std::string& GetMethod() const { return method_; }

  // Extra request headers; each one sent is signed when it is an x-cos-* one.
  void AddHeader(const std::string& name, const std::string& value);
  const std::map<std::string, std::string>& GetHeaders() const { return headers_; }
  // Query parameters, undecoded form (the signer encodes them once).
  void AddParam(const std::string& name, const std::string& value);
  const std::map<std::string, std::string>& GetParams() const { return params_; }

 private:
  std::string bucket_name_;
  std::string object_name_;
  std::string method_;
  std::map<std::string, std::string> headers_;
  std::map<std::string, std::string> params_;
};

class PutObjectReq : public ObjectReq {
 public:
  // Sent as header "x-cos-storage-class" (STANDARD, STANDARD_IA, ARCHIVE, ...).
  void SetXCosStorageClass(const std::string& storage_class);

 protected:
  PutObjectReq(const std::string& bucket_name, const std::string& object_name)
      : ObjectReq(bucket_name, object_name, "PUT") {}
};

// Local file path handling shared by the two by-file requests.
class LocalFileOption {
 public:
  // An empty path means "./" followed by the key.
  LocalFileOption(const std::string& local_file_path, const std::string& object_name);
  const std::string& GetLocalFilePath() const { return local_file_path_; }
  // The path was made from the key because none was given.
  bool IsLocalPathFromKey() const { return local_path_from_key_; }
  // Open the file through the UTF-16 form of its UTF-8 path instead of the
  // path in the ANSI code page.
  void SetWideCharPath() { wide_char_path_ = true; }
  bool IsWideCharPath() const { return wide_char_path_; }

 private:
  std::string local_file_path_;
  bool local_path_from_key_ = false;
  bool wide_char_path_ = false;
};

class PutObjectByFileReq : public PutObjectReq, public LocalFileOption {
 public:
  PutObjectByFileReq(const std::string& bucket_name, const std::string& object_name,
                     const std::string& local_file_path = "");
};

class GetObjectByFileReq : public ObjectReq, public LocalFileOption {
 public:
  GetObjectByFileReq(const std::string& bucket_name, const std::string& object_name,
                     const std::string& local_file_path = "");
};

class DeleteObjectReq : public ObjectReq {
 public:
  DeleteObjectReq(const std::string& bucket_name, const std::string& object_name);
};

}  // namespace cos_sdk

#endif  // COS_SDK_OBJECT_REQ_H_
