/*
 * Keeps the SDK's process-wide settings in one lazily created singleton, with every field guarded
 * by a single mutex. Each getter and setter locks that mutex, and getters return copies of the
 * values. Defaults live in ResetForTesting, which the constructor also calls, so a reset and a
 * fresh instance start alike. Most setters store their value as given; the thread pool and slice
 * size setters clamp it into a range first. The logging code reads the level, output type and
 * callback on every message, so changes apply from the next log call.
 */
#include "cos_sysconfig.h"

#include <iostream>
#include <string>

#include "cos_log.h"

namespace cos_sdk {

namespace {
// These are the defaults that ResetForTesting applies. The Min and Max values are the bounds the
// clamping setters enforce, and the copy part size is fixed, with no setter.
constexpr uint64_t kDefaultUploadPartSize = 10485760;
constexpr uint64_t kUploadCopyPartSize = 20971520;
constexpr uint64_t kDefaultAuthExpiredTime = 3600;
constexpr uint64_t kDefaultConnTimeoutInms = 5000;
constexpr uint64_t kDefaultRecvTimeoutInms = 5000;
constexpr unsigned kDefaultUploadThreadPoolSize = 5;
constexpr unsigned kMaxUploadThreadPoolSize = 100;
constexpr unsigned kDefaultAsynThreadPoolSize = 2;
constexpr unsigned kDefaultDownThreadPoolSize = 10;
constexpr unsigned kMaxDownThreadPoolSize = 10;
constexpr unsigned kDefaultDownSliceSize = 4194304;
constexpr unsigned kMinDownSliceSize = 4096;
constexpr unsigned kMaxDownSliceSize = 20971520;
}  // namespace

CosSysConfig& CosSysConfig::Instance() {
  // The function-local static is built once, on the first call; C++11 guarantees thread-safe
  // initialization.
  static CosSysConfig instance;
  return instance;
}

CosSysConfig::CosSysConfig() { ResetForTesting(); }

// Also clears both strings and the log callback, so a reset drops any user hook.
void CosSysConfig::ResetForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  upload_part_size_ = kDefaultUploadPartSize;
  auth_expired_time_ = kDefaultAuthExpiredTime;
  conn_timeout_in_ms_ = kDefaultConnTimeoutInms;
  recv_timeout_in_ms_ = kDefaultRecvTimeoutInms;
  upload_thread_pool_size_ = kDefaultUploadThreadPoolSize;
  asyn_thread_pool_size_ = kDefaultAsynThreadPoolSize;
  log_out_type_ = kLogOutStdout;
  log_level_ = kLogLevelDbg;
  down_thread_pool_size_ = kDefaultDownThreadPoolSize;
  down_slice_size_ = kDefaultDownSliceSize;
  check_md5_ = false;
  dest_domain_.clear();
  domain_same_to_host_ = false;
  use_intranet_ = false;
  intranet_addr_.clear();
  log_callback_ = nullptr;
}

// Each getter copies its field while holding the lock, so reading a std::string or callback never
// overlaps a concurrent set.
#define COS_SYSCONFIG_GETTER(type, name, member)   \
  type CosSysConfig::name() const {                \
    std::lock_guard<std::mutex> lock(mutex_);      \
    return member;                                 \
  }

COS_SYSCONFIG_GETTER(uint64_t, GetUploadPartSize, upload_part_size_)
COS_SYSCONFIG_GETTER(uint64_t, GetAuthExpiredTime, auth_expired_time_)
COS_SYSCONFIG_GETTER(uint64_t, GetConnTimeoutInms, conn_timeout_in_ms_)
COS_SYSCONFIG_GETTER(uint64_t, GetRecvTimeoutInms, recv_timeout_in_ms_)
COS_SYSCONFIG_GETTER(unsigned, GetUploadThreadPoolSize, upload_thread_pool_size_)
COS_SYSCONFIG_GETTER(unsigned, GetAsynThreadPoolSize, asyn_thread_pool_size_)
COS_SYSCONFIG_GETTER(int, GetLogOutType, log_out_type_)
COS_SYSCONFIG_GETTER(int, GetLogLevel, log_level_)
COS_SYSCONFIG_GETTER(unsigned, GetDownThreadPoolSize, down_thread_pool_size_)
COS_SYSCONFIG_GETTER(unsigned, GetDownSliceSize, down_slice_size_)
COS_SYSCONFIG_GETTER(bool, IsCheckMd5, check_md5_)
COS_SYSCONFIG_GETTER(std::string, GetDestDomain, dest_domain_)
COS_SYSCONFIG_GETTER(bool, IsDomainSameToHost, domain_same_to_host_)
COS_SYSCONFIG_GETTER(bool, IsUseIntranet, use_intranet_)
COS_SYSCONFIG_GETTER(std::string, GetIntranetAddr, intranet_addr_)
COS_SYSCONFIG_GETTER(LogCallback, GetLogCallback, log_callback_)
#undef COS_SYSCONFIG_GETTER

uint64_t CosSysConfig::GetUploadCopyPartSize() const { return kUploadCopyPartSize; }

// These setters store the value unchanged; zero, empty and null values are accepted as they are.
#define COS_SYSCONFIG_SETTER(type, name, member)   \
  void CosSysConfig::name(type v) {                \
    std::lock_guard<std::mutex> lock(mutex_);      \
    member = v;                                    \
  }

COS_SYSCONFIG_SETTER(uint64_t, SetUploadPartSize, upload_part_size_)
COS_SYSCONFIG_SETTER(uint64_t, SetAuthExpiredTime, auth_expired_time_)
COS_SYSCONFIG_SETTER(uint64_t, SetConnTimeoutInms, conn_timeout_in_ms_)
COS_SYSCONFIG_SETTER(uint64_t, SetRecvTimeoutInms, recv_timeout_in_ms_)
COS_SYSCONFIG_SETTER(int, SetLogOutType, log_out_type_)
COS_SYSCONFIG_SETTER(int, SetLogLevel, log_level_)
COS_SYSCONFIG_SETTER(bool, SetCheckMd5, check_md5_)
COS_SYSCONFIG_SETTER(const std::string&, SetDestDomain, dest_domain_)
COS_SYSCONFIG_SETTER(bool, SetDomainSameToHost, domain_same_to_host_)
COS_SYSCONFIG_SETTER(bool, SetIsUseIntranet, use_intranet_)
COS_SYSCONFIG_SETTER(const std::string&, SetIntranetAddr, intranet_addr_)
COS_SYSCONFIG_SETTER(LogCallback, SetLogCallback, log_callback_)
#undef COS_SYSCONFIG_SETTER

void CosSysConfig::SetUploadThreadPoolSize(unsigned v) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 0 becomes 1 and anything above kMaxUploadThreadPoolSize becomes that bound, e.g. 250 gives
  // 100.
  upload_thread_pool_size_ = v == 0 ? 1 : (v > kMaxUploadThreadPoolSize ? kMaxUploadThreadPoolSize : v);
}

void CosSysConfig::SetAsynThreadPoolSize(unsigned v) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This setter has only a lower bound: 0 becomes 1, with no upper limit.
  asyn_thread_pool_size_ = v == 0 ? 1 : v;
}

void CosSysConfig::SetDownThreadPoolSize(unsigned v) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Same clamp as the upload pool, but the upper bound equals the default, so this pool can only
  // be made smaller than its default.
  down_thread_pool_size_ = v == 0 ? 1 : (v > kMaxDownThreadPoolSize ? kMaxDownThreadPoolSize : v);
}

void CosSysConfig::SetDownSliceSize(unsigned v) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clamped to the range kMinDownSliceSize to kMaxDownSliceSize, e.g. 1000 gives 4096 and 30000000
  // gives 20971520.
  down_slice_size_ = v < kMinDownSliceSize ? kMinDownSliceSize
                                           : (v > kMaxDownSliceSize ? kMaxDownSliceSize : v);
}

void CosSysConfig::PrintValue() const {
  // Holds the lock for the whole dump, so all printed fields are taken at one consistent moment.
  std::lock_guard<std::mutex> lock(mutex_);
  auto print = [](const char* label, const std::string& value) {
    WriteWholeLine(std::cout, label + value + "\n");
  };
  print("upload_part_size:", std::to_string(upload_part_size_));
  print("upload_copy_part_size:", std::to_string(kUploadCopyPartSize));
  print("sign_expire_in_s:", std::to_string(auth_expired_time_));
  print("conn_timeout_in_ms:", std::to_string(conn_timeout_in_ms_));
  print("recv_timeout_in_ms:", std::to_string(recv_timeout_in_ms_));
  print("threadpool_size:", std::to_string(upload_thread_pool_size_));
  print("asyn_threadpool_size:", std::to_string(asyn_thread_pool_size_));
  print("log_outtype:", std::to_string(log_out_type_));
  print("log_level:", std::to_string(log_level_));
  print("down_thread_pool_size:", std::to_string(down_thread_pool_size_));
  print("down_slice_size:", std::to_string(down_slice_size_));
  // Booleans print as "1" or "0".
  print("is_domain_same_to_host:", domain_same_to_host_ ? "1" : "0");
  print("dest_domain:", dest_domain_);
  print("is_use_intranet:", use_intranet_ ? "1" : "0");
  print("intranet_addr:", intranet_addr_);
  print("keepalive:", std::to_string(GetKeepAlive()));
  print("keepidle:", std::to_string(GetKeepIdle()));
  print("keepintvl:", std::to_string(GetKeepIntvl()));
}

}  // namespace cos_sdk
