#ifndef COS_SDK_COS_SYSCONFIG_H_
#define COS_SDK_COS_SYSCONFIG_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "cos_defines.h"

namespace cos_sdk {

// The SDK's process-wide settings. They start at their defaults and keep what
// later configuration reads give them until the process ends.
class CosSysConfig {
 public:
  static CosSysConfig& Instance();

  CosSysConfig(const CosSysConfig&) = delete;
  CosSysConfig& operator=(const CosSysConfig&) = delete;

  uint64_t GetUploadPartSize() const;
  uint64_t GetUploadCopyPartSize() const;  // fixed: 20971520
  uint64_t GetAuthExpiredTime() const;     // "SignExpiredTime", seconds
  uint64_t GetConnTimeoutInms() const;
  uint64_t GetRecvTimeoutInms() const;
  unsigned GetUploadThreadPoolSize() const;
  unsigned GetAsynThreadPoolSize() const;
  int GetLogOutType() const;
  int GetLogLevel() const;
  unsigned GetDownThreadPoolSize() const;
  unsigned GetDownSliceSize() const;
  bool IsCheckMd5() const;
  std::string GetDestDomain() const;
  bool IsDomainSameToHost() const;
  bool IsUseIntranet() const;
  std::string GetIntranetAddr() const;
  LogCallback GetLogCallback() const;
  // Fixed keep-alive settings, printed with the others.
  int GetKeepAlive() const { return 0; }
  int GetKeepIdle() const { return 20; }
  int GetKeepIntvl() const { return 5; }

  void SetUploadPartSize(uint64_t v);
  void SetAuthExpiredTime(uint64_t v);
  void SetConnTimeoutInms(uint64_t v);
  void SetRecvTimeoutInms(uint64_t v);
  // The 32-bit setters apply the settings' limits.
  void SetUploadThreadPoolSize(unsigned v);  // 1..100
  void SetAsynThreadPoolSize(unsigned v);    // at least 1
  void SetLogOutType(int v);
  void SetLogLevel(int v);
  void SetDownThreadPoolSize(unsigned v);  // 1..10
  void SetDownSliceSize(unsigned v);       // 4096..20971520
  void SetCheckMd5(bool v);
  void SetDestDomain(const std::string& v);
  void SetDomainSameToHost(bool v);
  void SetIsUseIntranet(bool v);
  void SetIntranetAddr(const std::string& v);
  void SetLogCallback(LogCallback cb);

  // Prints the eighteen settings lines on standard output, one flush per line.
  void PrintValue() const;

  // Back to the defaults, callback cleared (tests only).
  void ResetForTesting();

 private:
  CosSysConfig();

  mutable std::mutex mutex_;
  uint64_t upload_part_size_;
  uint64_t auth_expired_time_;
  uint64_t conn_timeout_in_ms_;
  uint64_t recv_timeout_in_ms_;
  unsigned upload_thread_pool_size_;
  unsigned asyn_thread_pool_size_;
  int log_out_type_;
  int log_level_;
  unsigned down_thread_pool_size_;
  unsigned down_slice_size_;
  bool check_md5_;
  std::string dest_domain_;
  bool domain_same_to_host_;
  bool use_intranet_;
  std::string intranet_addr_;
  LogCallback log_callback_;
};

}  // namespace cos_sdk

#endif  // COS_SDK_COS_SYSCONFIG_H_
