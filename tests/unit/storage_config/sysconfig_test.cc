// The process-wide settings: one object, the table's defaults, the limits.
#include <gtest/gtest.h>

#include "cos_defines.h"
#include "cos_sysconfig.h"

namespace {

using cos_sdk::CosSysConfig;

void Ignore(const std::string&) {}

TEST(SysConfigTest, IsOneObject) {
  EXPECT_EQ(&CosSysConfig::Instance(), &CosSysConfig::Instance());
}

TEST(SysConfigTest, ResetGivesTheDefaults) {
  CosSysConfig& s = CosSysConfig::Instance();
  s.SetLogLevel(1);
  s.SetDestDomain("x");
  s.SetLogCallback(&Ignore);
  s.ResetForTesting();
  EXPECT_EQ(s.GetUploadPartSize(), 10485760u);
  EXPECT_EQ(s.GetUploadCopyPartSize(), 20971520u);
  EXPECT_EQ(s.GetAuthExpiredTime(), 3600u);
  EXPECT_EQ(s.GetConnTimeoutInms(), 5000u);
  EXPECT_EQ(s.GetRecvTimeoutInms(), 5000u);
  EXPECT_EQ(s.GetUploadThreadPoolSize(), 5u);
  EXPECT_EQ(s.GetAsynThreadPoolSize(), 2u);
  EXPECT_EQ(s.GetLogOutType(), 1);
  EXPECT_EQ(s.GetLogLevel(), 4);
  EXPECT_EQ(s.GetDownThreadPoolSize(), 10u);
  EXPECT_EQ(s.GetDownSliceSize(), 4194304u);
  EXPECT_FALSE(s.IsCheckMd5());
  EXPECT_EQ(s.GetDestDomain(), "");
  EXPECT_FALSE(s.IsDomainSameToHost());
  EXPECT_FALSE(s.IsUseIntranet());
  EXPECT_EQ(s.GetIntranetAddr(), "");
  EXPECT_EQ(s.GetLogCallback(), nullptr);
}

TEST(SysConfigTest, VersionStrings) {
  EXPECT_STREQ(cos_sdk::kSdkVersion, "5.5.11");
  EXPECT_STREQ(cos_sdk::kUserAgent, "cos-cpp-sdk-v5.5.11");
}

TEST(SysConfigTest, SettersApplyTheLimitsAtTheirEdges) {
  CosSysConfig& s = CosSysConfig::Instance();
  s.ResetForTesting();
  struct { unsigned in, upload, down, slice, asyn; } cases[] = {
      {0, 1, 1, 4096, 1},
      {1, 1, 1, 4096, 1},
      {10, 10, 10, 4096, 10},
      {11, 11, 10, 4096, 11},
      {100, 100, 10, 4096, 100},
      {101, 100, 10, 4096, 101},
      {4095, 100, 10, 4096, 4095},
      {4097, 100, 10, 4097, 4097},
      {20971520, 100, 10, 20971520, 20971520},
      {20971521, 100, 10, 20971520, 20971521},
      {4294967295u, 100, 10, 20971520, 4294967295u},
  };
  for (const auto& c : cases) {
    s.SetUploadThreadPoolSize(c.in);
    s.SetDownThreadPoolSize(c.in);
    s.SetDownSliceSize(c.in);
    s.SetAsynThreadPoolSize(c.in);
    EXPECT_EQ(s.GetUploadThreadPoolSize(), c.upload) << c.in;
    EXPECT_EQ(s.GetDownThreadPoolSize(), c.down) << c.in;
    EXPECT_EQ(s.GetDownSliceSize(), c.slice) << c.in;
    EXPECT_EQ(s.GetAsynThreadPoolSize(), c.asyn) << c.in;
  }
  s.ResetForTesting();
}

}  // namespace
