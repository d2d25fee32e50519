#ifndef COS_SDK_STORAGE_API_H_
#define COS_SDK_STORAGE_API_H_

#include "cos_config.h"
#include "object_req.h"
#include "object_resp.h"
#include "storage_result.h"

// windows.h maps GetObject to GetObjectW; include this header after it.
#ifdef GetObject
#undef GetObject
#endif

namespace cos_sdk {

// The SDK's client object: simple upload, download into a file and deletion
// over plain HTTP. Settings come from its own copy of the configuration and
// from CosSysConfig at the time of each request.
class StorageApi {
 public:
  explicit StorageApi(const CosConfig& config);
  ~StorageApi();

  StorageApi(const StorageApi&) = delete;
  StorageApi& operator=(const StorageApi&) = delete;

  StorageResult PutObject(const PutObjectByFileReq& req, PutObjectByFileResp* resp);
  StorageResult GetObject(const GetObjectByFileReq& req, GetObjectByFileResp* resp);
  StorageResult DeleteObject(const DeleteObjectReq& req, DeleteObjectResp* resp);

  // Host name of the bucket: bucket[-AppID].cos.<region>.<domain>.
  std::string GetBucketHost(const std::string& bucket_name) const;

 private:
  // The operations themselves; the public ones add the outcome's log line.
  StorageResult DoPutObject(const PutObjectByFileReq& req, PutObjectByFileResp* resp);
  StorageResult DoGetObject(const GetObjectByFileReq& req, GetObjectByFileResp* resp);
  StorageResult DoDeleteObject(const DeleteObjectReq& req, DeleteObjectResp* resp);

  CosConfig config_;
};

}  // namespace cos_sdk

#endif  // COS_SDK_STORAGE_API_H_
