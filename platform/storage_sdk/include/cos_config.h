#ifndef COS_SDK_COS_CONFIG_H_
#define COS_SDK_COS_CONFIG_H_

#include <cstdint>
#include <string>

#include "cos_defines.h"

namespace cos_sdk {

// One read of the storage configuration file. Values that belong to one
// configuration live here; tuning values go to CosSysConfig.
class CosConfig {
 public:
  CosConfig() = default;
  // Reads the file at once. Never fails from the caller's view: problems are
  // written to standard error and leave the defaults in place.
  explicit CosConfig(const std::string& config_file);
  // Reads `text` as the content of `config_file`, whose name appears only in
  // messages: the same read without a file.
  static CosConfig FromText(const std::string& text, const std::string& config_file);

  uint64_t GetAppId() const { return app_id_; }
  std::string GetAccessKey() const { return access_key_; }
  std::string GetSecretKey() const { return secret_key_; }
  std::string GetRegion() const { return region_; }
  std::string GetDestDomain() const { return dest_domain_; }
  bool IsUseIntranet() const { return use_intranet_; }
  std::string GetIntranetAddr() const { return intranet_addr_; }
  bool IsIntranetSet() const { return intranet_set_; }
  bool IsReadSucceeded() const { return read_succeeded_; }

  void SetAppId(uint64_t v) { app_id_ = v; }
  void SetAccessKey(const std::string& v) { access_key_ = v; }
  void SetSecretKey(const std::string& v) { secret_key_ = v; }
  void SetRegion(const std::string& v) { region_ = v; }
  void SetDestDomain(const std::string& v) { dest_domain_ = v; }
  void SetIsUseIntranet(bool v) { use_intranet_ = v; intranet_set_ = true; }
  void SetIntranetAddr(const std::string& v) { intranet_addr_ = v; intranet_set_ = true; }

  // Stores the callback process-wide (CosSysConfig), for every later client too.
  void SetLogCallback(LogCallback cb);

 private:
  bool ReadFile(const std::string& config_file);
  bool ReadText(const std::string& text, const std::string& config_file);

  uint64_t app_id_ = 0;
  std::string access_key_;
  std::string secret_key_;
  std::string region_;
  std::string dest_domain_;
  bool use_intranet_ = false;
  std::string intranet_addr_;
  bool intranet_set_ = false;
  bool read_succeeded_ = false;
};

}  // namespace cos_sdk

#endif  // COS_SDK_COS_CONFIG_H_
