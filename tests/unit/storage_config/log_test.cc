// The SDK's log facility: line format, the 1024-byte cut, the level and
// output-type rules, and the callback's thread.
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cos_log.h"
#include "cos_sysconfig.h"
#include "line_recorder.h"

namespace {

using cos_sdk::CosSysConfig;

// Collect is a plain function, so it reaches the running test's vector through this pointer; SetUp
// points it at lines_ and TearDown nulls it, so a callback made outside a test is dropped.
std::vector<std::string>* g_lines = nullptr;
// Overwritten on every callback; the worker-thread test compares it with the worker's id.
std::thread::id g_callback_thread;

void Collect(const std::string& line) {
  g_callback_thread = std::this_thread::get_id();
  if (g_lines) g_lines->push_back(line);
}

class LogTest : public testing::Test {
 protected:
  // Resetting first keeps log level, output type and callback set by an earlier test from leaking
  // in; Collect is installed after the reset so every test starts with it.
  void SetUp() override {
    CosSysConfig::Instance().ResetForTesting();
    CosSysConfig::Instance().SetLogCallback(&Collect);
    g_lines = &lines_;
  }
  void TearDown() override {
    g_lines = nullptr;
    CosSysConfig::Instance().ResetForTesting();
  }

  // Logs one message at `level` and returns what reached standard output.
  std::string LogAt(int level, const char* text) {
    // Captures only the short form printed to standard output; the callback's stamped line arrives
    // in lines_ instead.
    testing::internal::CaptureStdout();
    cos_sdk::LogMessage(level, "src/object_op.cc", "PutObject", 321, "%s", text);
    return testing::internal::GetCapturedStdout();
  }

  std::vector<std::string> lines_;
};

// Indexed by message level 1 to 4; entry 0 is never read.
const char* const kTags[] = {"", "[ERR] ", "[WARN] ", "[INFO] ", "[DBG] "};

TEST_F(LogTest, LineHasStampTagFileFunctionLineAndText) {
  for (int level = 1; level <= 4; ++level) {
    lines_.clear();
    LogAt(level, "bucket=b key=k");
    ASSERT_EQ(lines_.size(), 1u);
    std::string tag = kTags[level];
    // Escapes the brackets for the regex, e.g. "[WARN] " becomes "[WARN" by dropping "] ", then
    // "\[WARN" plus "\] " gives "\[WARN\] ".
    std::string escaped_tag = "\\" + tag.substr(0, tag.size() - 2) + "\\] ";
    std::regex format("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} " + escaped_tag +
                      "src/object_op\\.cc:PutObject\\(321\\) bucket=b key=k\n");
    EXPECT_TRUE(std::regex_match(lines_[0], format)) << lines_[0];
  }
}

TEST_F(LogTest, MacrosRecordThisSourceFunctionAndLine) {
  testing::internal::CaptureStdout();
  // The macro must stay on the very next line, or the expected line number no longer matches.
  int line = __LINE__ + 1;
  SDK_LOG_WARN("value %d of %s", 42, "x");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(lines_.size(), 1u);
  std::string expected_tail =
      std::string(__FILE__) + ":TestBody(" + std::to_string(line) + ") value 42 of x\n";
  // Skips the 19-character stamp and its space; the function shows as TestBody because gtest runs
  // a test's body in that method.
  EXPECT_EQ(lines_[0].substr(20), "[WARN] " + expected_tail);
  EXPECT_EQ(out, "[WARN] :TestBody(" + std::to_string(line) + ") value 42 of x\n");
}

TEST_F(LogTest, ShortFormOnStandardOutputHasNoStampAndNoFile) {
  std::string out = LogAt(1, "failed");
  EXPECT_EQ(out, "[ERR] :PutObject(321) failed\n");
}

TEST_F(LogTest, ShortFormReachesTheStreamAsOneWholeLineThenAFlush) {
  // Takes over std::cout's buffer until the end of the test, so the short form is recorded as
  // pieces and flushes rather than captured as text.
  velmora_test::LineRecorder out(std::cout);
  cos_sdk::LogMessage(2, "src/object_op.cc", "PutObject", 321, "%s %d", "status", 404);
  cos_sdk::LogMessage(4, "src/object_op.cc", "GetObject", 7, "%s", "done");
  EXPECT_TRUE(out.EachLineOnePieceThenFlushed());
  EXPECT_EQ(out.Pieces(), 2u);
  EXPECT_EQ(out.Text(), "[WARN] :PutObject(321) status 404\n[DBG] :GetObject(7) done\n");
}

TEST_F(LogTest, LevelRuleAppliesToBothOutputs) {
  for (int log_level : {-1, 0, 1, 2, 3, 4, 5, 100}) {
    for (int level = 1; level <= 4; ++level) {
      CosSysConfig::Instance().SetLogLevel(log_level);
      lines_.clear();
      std::string out = LogAt(level, "m");
      // A message passes when the configured level is at least its own, e.g. level 2 passes ERR
      // and WARN but not INFO; 0 and negative levels silence everything.
      bool passes = log_level >= level;
      EXPECT_EQ(lines_.size(), passes ? 1u : 0u) << log_level << "/" << level;
      EXPECT_EQ(out.empty(), !passes) << log_level << "/" << level;
    }
  }
}

TEST_F(LogTest, LevelsOutsideOneToFourAreNotMessages) {
  for (int level : {0, 5, -1}) {
    lines_.clear();
    EXPECT_EQ(LogAt(level, "m"), "");
    EXPECT_TRUE(lines_.empty()) << level;
  }
}

// Only output type 1 prints the short form, while the callback gets the line under each type
// tried.
TEST_F(LogTest, OutputTypeDecidesOnlyTheShortForm) {
  struct { int out_type; bool printed; } cases[] = {{1, true}, {0, false}, {2, false}, {3, false},
                                                    {-1, false}};
  for (const auto& c : cases) {
    CosSysConfig::Instance().SetLogOutType(c.out_type);
    lines_.clear();
    std::string out = LogAt(3, "m");
    EXPECT_EQ(!out.empty(), c.printed) << c.out_type;
    EXPECT_EQ(lines_.size(), 1u) << c.out_type;
  }
}

TEST_F(LogTest, WithoutCallbackOnlyTheShortFormIsPrinted) {
  CosSysConfig::Instance().SetLogCallback(nullptr);
  EXPECT_EQ(LogAt(2, "w"), "[WARN] :PutObject(321) w\n");
  EXPECT_TRUE(lines_.empty());
}

TEST_F(LogTest, BodyIsCutAfter1023Bytes) {
  const std::string head = "src/object_op.cc:PutObject(321) ";
  struct { const char* name; size_t body_size; bool keeps_line_end; } cases[] = {
      {"fits", 1023, true}, {"one over", 1024, false}, {"far over", 5000, false}};
  for (const auto& c : cases) {
    lines_.clear();
    // The body is head, text and a newline, so with the 32-byte head a 1023-byte body needs 990
    // bytes of text.
    std::string text(c.body_size - head.size() - 1, 'x');
    std::string out = LogAt(4, text.c_str());
    ASSERT_EQ(lines_.size(), 1u);
    const std::string& line = lines_[0];
    ASSERT_GT(line.size(), 20u + 6u);
    // The stamp fills bytes 0 to 18, so the tag sits at 19 to 25 and the body starts at 26.
    EXPECT_EQ(line.substr(19, 7), " [DBG] ") << c.name;
    std::string body = line.substr(26);
    // An over-long body keeps its first 1023 bytes and so loses its closing newline.
    EXPECT_EQ(body.size(), c.keeps_line_end ? c.body_size : 1023u) << c.name;
    EXPECT_EQ(body.back() == '\n', c.keeps_line_end) << c.name;
    EXPECT_EQ(body.compare(0, head.size(), head), 0) << c.name;
    EXPECT_EQ(out, "[DBG] :PutObject(321) " + text + "\n") << "the short form is whole";
  }
}

TEST_F(LogTest, CallbackRunsAtOnceOnTheLoggingThread) {
  std::thread::id worker_id;
  size_t seen_before_return = 0;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    cos_sdk::LogMessage(3, "f.cc", "Run", 1, "from worker");
    // Read before the worker returns, so a count of 1 shows the callback had already run; join
    // makes the value visible to the test thread.
    seen_before_return = lines_.size();
  });
  worker.join();
  EXPECT_EQ(seen_before_return, 1u);
  EXPECT_EQ(g_callback_thread, worker_id);
}

TEST_F(LogTest, FormatsSixtyFourBitAndSizeArguments) {
  // Type 0 keeps the short form off standard output, leaving only the callback's line.
  CosSysConfig::Instance().SetLogOutType(0);
  cos_sdk::LogMessage(3, "f.cc", "F", 1, "%llu %lld %zu %s %5.2f",
                      static_cast<unsigned long long>(18446744073709551615ULL),
                      static_cast<long long>(-9223372036854775807LL - 1), static_cast<size_t>(1073741824),
                      "s", 2.5);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find(
                "F(1) 18446744073709551615 -9223372036854775808 1073741824 s  2.50\n"),
            std::string::npos)
      << lines_[0];
}

TEST_F(LogTest, PercentSignsInArgumentsAreNotFormatted) {
  // The text goes in through "%s", so its own percent sequences are printed literally.
  LogAt(1, "key=%s%n%d");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find(") key=%s%n%d\n"), std::string::npos) << lines_[0];
}

}  // namespace
