// The storage configuration reader: messages, limits, carry-over of
// process-wide settings and malformed input, mostly through text handed in
// directly, and the file itself through real files.
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cos_config.h"
#include "cos_sysconfig.h"
#include "line_recorder.h"
#include "temp_dir.h"

namespace {

using cos_sdk::CosConfig;
using cos_sdk::CosSysConfig;
using velmora_test::LineRecorder;
using velmora_test::TempDir;

// The configuration is held by value along with everything the read wrote to standard output and
// error.
struct ReadOutcome {
  CosConfig config;
  std::string out;
  std::string err;
};

// Runs one read and keeps what it wrote on standard output and error.
template <typename ReadFn>
ReadOutcome Capture(ReadFn read) {
  // The read runs between starting and collecting both captures, so anything the constructor or
  // FromText prints ends up in out or err.
  ReadOutcome r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.config = read();
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// Goes through the constructor that opens the file at the given path.
ReadOutcome ReadPath(const std::string& path) {
  return Capture([&] { return CosConfig(path); });
}

// The name that text read without a file goes by in messages.
const char kConfigPath[] = "C:\\velmora\\data/flutter_assets/assets/file/cos_config.json";

// Parses the text directly, and kConfigPath only supplies the name that messages use.
ReadOutcome ReadText(const std::string& text) {
  return Capture([&] { return CosConfig::FromText(text, kConfigPath); });
}

// The warning exactly as the reader writes it, line end included.
const char kWarning[] = "warnning, access_key or serete_key not exists\n";

// Keys present so that no access-key warning clutters the messages.
std::string WithKeys(const std::string& members) {
  // WithKeys("\"Region\":\"r\"") yields
  // {"SecretId":"AKIDexample","SecretKey":"sk-example","Region":"r"}. With empty members the
  // object closes right after the two keys, with no trailing comma.
  std::string json = "{\"SecretId\":\"AKIDexample\",\"SecretKey\":\"sk-example\"";
  if (!members.empty()) json += "," + members;
  return json + "}";
}

// The eighteen print-out lines, in fixed order, holding the values after ResetForTesting.
// AfterPrintOut depends on "keepintvl:5" coming last.
std::string DefaultPrintOut() {
  return "upload_part_size:10485760\n"
         "upload_copy_part_size:20971520\n"
         "sign_expire_in_s:3600\n"
         "conn_timeout_in_ms:5000\n"
         "recv_timeout_in_ms:5000\n"
         "threadpool_size:5\n"
         "asyn_threadpool_size:2\n"
         "log_outtype:1\n"
         "log_level:4\n"
         "down_thread_pool_size:10\n"
         "down_slice_size:4194304\n"
         "is_domain_same_to_host:0\n"
         "dest_domain:\n"
         "is_use_intranet:0\n"
         "intranet_addr:\n"
         "keepalive:0\n"
         "keepidle:20\n"
         "keepintvl:5\n";
}

// Reads write process-wide values into the singleton. Resetting it around every test lets the
// expected print-outs assume defaults.
class ConfigReaderTest : public testing::Test {
 protected:
  void SetUp() override { CosSysConfig::Instance().ResetForTesting(); }
  void TearDown() override { CosSysConfig::Instance().ResetForTesting(); }

  ReadOutcome Read(const std::string& json) { return ReadText(json); }
};

// What only a real file shows: opening it, sharing it, its size.
class ConfigFileTest : public ConfigReaderTest {
 protected:
  // A scratch folder for tests that need real files on disk.
  TempDir dir_;
};

// A default-constructed configuration has read nothing, so IsReadSucceeded is false and every
// member is zero or empty.
TEST_F(ConfigReaderTest, DefaultConstructedConfigurationHoldsDefaults) {
  CosConfig config;
  EXPECT_EQ(config.GetAppId(), 0u);
  EXPECT_EQ(config.GetAccessKey(), "");
  EXPECT_EQ(config.GetSecretKey(), "");
  EXPECT_EQ(config.GetRegion(), "");
  EXPECT_EQ(config.GetDestDomain(), "");
  EXPECT_FALSE(config.IsUseIntranet());
  EXPECT_EQ(config.GetIntranetAddr(), "");
  EXPECT_FALSE(config.IsIntranetSet());
  EXPECT_FALSE(config.IsReadSucceeded());
}

// The path lies in a folder that does not exist. A failed open writes only the error line, with no
// print-out, and leaves every member at its default.
TEST_F(ConfigFileTest, MissingFileIsReportedWithItsPathAndLeavesDefaults) {
  std::string path = (dir_.path() / "absent" / "cos_config.json").string();
  ReadOutcome r = ReadPath(path);
  EXPECT_EQ(r.err, "failed to open config file " + path + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetRegion(), "");
}

// Only the prefix "failed to " is checked, because which step fails on a folder is not fixed.
TEST_F(ConfigFileTest, FolderInPlaceOfFileCannotBeOpened) {
  ReadOutcome r = ReadPath(dir_.path().string());
  EXPECT_EQ(r.err.rfind("failed to ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.config.IsReadSucceeded());
}

// "{}" parses but lacks both keys. The warning comes first, the read still counts as a success,
// and the print-out shows every default.
TEST_F(ConfigReaderTest, EmptyObjectWarnsThenPrintsTheDefaults) {
  ReadOutcome r = Read("{}");
  EXPECT_EQ(r.err, kWarning);
  EXPECT_EQ(r.out, DefaultPrintOut());
  EXPECT_TRUE(r.config.IsReadSucceeded());
}

// One malformed input. With names_path, the root parses but is not an object; otherwise the text
// does not parse at all.
struct MalformedCase {
  const char* name;
  std::string bytes;
  bool names_path;  // "failed to parse config file <path>" rather than ", <reason>"
  const char* secret = "";  // text of the file that the message must not show
};
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }


class MalformedFileTest : public ConfigReaderTest,
                          public testing::WithParamInterface<MalformedCase> {};

// The level is set to 2 beforehand, so the last check proves that a failed read leaves
// process-wide values alone. Parse failures must give a non-empty reason on a single line. A
// non-object root gets the message that names the path.
TEST_P(MalformedFileTest, GivesOneMessageNoPrintOutAndTouchesNoSetting) {
  CosSysConfig::Instance().SetLogLevel(2);
  ReadOutcome r = ReadText(GetParam().bytes);
  if (GetParam().names_path) {
    EXPECT_EQ(r.err, "failed to parse config file " + std::string(kConfigPath) + "\n");
  } else {
    ASSERT_EQ(r.err.rfind("failed to parse config file, ", 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), std::string("failed to parse config file, \n").size()) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line only: " << r.err;
  }
  // Each character is checked on its own, so even a fragment of the secret quoted in the reason
  // fails the test.
  for (const char* c = GetParam().secret; *c != '\0'; ++c)
    EXPECT_EQ(r.err.find(*c), std::string::npos) << "'" << *c << "' of the secret: " << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetAccessKey(), "");
  EXPECT_EQ(r.config.GetRegion(), "");
  EXPECT_EQ(CosSysConfig::Instance().GetLogLevel(), 2);
}

// Cases with names_path false range from plain syntax errors to strings that break inside the
// secret key. The two UTF-16 cases start with a UTF-16 byte order mark, which the reader does not
// take as JSON. The five cases with names_path true have an array, number, string, null or boolean
// as root.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedFileTest,
    testing::Values(
        MalformedCase{"Empty", "", false},
        MalformedCase{"OnlySpaces", "   \n\t ", false},
        MalformedCase{"NotJson", "Region = ap-guangzhou", false},
        MalformedCase{"UnclosedObject", "{\"Region\":\"ap-guangzhou\", \"LogLevel\":1", false},
        MalformedCase{"TrailingComma", "{\"Region\":\"r\",}", false},
        MalformedCase{"Comment", "{\"Region\":\"r\" // the region\n}", false},
        MalformedCase{"SingleQuotes", "{'Region':'r'}", false},
        MalformedCase{"LeadingZeroNegative", "{\"LogLevel\":-007}", false},
        MalformedCase{"TwoRoots", "{\"LogLevel\":1}{\"LogLevel\":1}", false},
        MalformedCase{"Utf16LittleEndian", std::string("\xFF\xFE{\0}\0", 6), false},
        MalformedCase{"Utf16BigEndian", std::string("\xFE\xFF\0{\0}", 6), false},
        MalformedCase{"JustOpenBrace", "{", false},
        MalformedCase{"RawTabInString", "{\"Region\":\"a\tb\"}", false},
        MalformedCase{"InvalidUtf8InString", "{\"Region\":\"caf\xE9\"}", false},
        MalformedCase{"LoneSurrogate", "{\"Region\":\"\\ud800\"}", false},
        // Beyond even the parser's widest floating-point range (about 1.2e4932).
        MalformedCase{"NumberBeyondEveryRange", "{\"LogLevel\":1e5000}", false},
        // A string that breaks inside the secret key: the parser's own
        // description quotes what it read last, the message must not. The
        // secret's characters occur in no message.
        MalformedCase{"SecretWithoutClosingQuote", "{\"SecretKey\":\"QJV~|", false, "QJV~|"},
        MalformedCase{"SecretWithRawTab", "{\"SecretKey\":\"QJV~|\tW\"}", false, "QJV~|W"},
        MalformedCase{"SecretWithControlCharacter", "{\"SecretKey\":\"QJV~|\x01W\"}", false,
                      "QJV~|W"},
        MalformedCase{"SecretWithInvalidEscape", "{\"SecretKey\":\"QJV~|\\qW\"}", false, "QJV~|W"},
        MalformedCase{"SecretWithBadUnicodeEscape", "{\"SecretKey\":\"QJV~|\\u12GW\"}", false,
                      "QJV~|GW"},
        MalformedCase{"SecretWithLoneSurrogate", "{\"SecretKey\":\"QJV~|\\ud800W\"}", false,
                      "QJV~|W"},
        MalformedCase{"SecretWithInvalidUtf8", "{\"SecretKey\":\"QJV~|\xffW\"}", false, "QJV~|W"},
        MalformedCase{"SecretBrokenBeforeTheEnd", "{\"SecretKey\":\"QJV~|\"W}", false, "QJV~|W"},
        MalformedCase{"SecretAfterTheRoot", "{} \"QJV~|", false, "QJV~|"},
        MalformedCase{"ArrayRoot", "[{\"LogLevel\":1}]", true},
        MalformedCase{"NumberRoot", "42", true},
        MalformedCase{"StringRoot", "\"LogLevel\"", true},
        MalformedCase{"NullRoot", "null", true},
        MalformedCase{"BooleanRoot", "true", true}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// The parser's description points at the text as it stands: line and column
// of the place where the text stops being JSON.
struct DescriptionCase {
  // Name shown by gtest for the case.
  const char* name;
  // Text handed to FromText.
  std::string text;
  // Expected "line L, column C" of the first byte that stops being JSON.
  std::string place;
  std::string also;  // more of the description, when there is something to name
};
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class ParserDescriptionTest : public ConfigReaderTest,
                              public testing::WithParamInterface<DescriptionCase> {};

// The message must hold the place and the extra detail. It must not quote a ']' that the text
// lacks or carry the exception's bracketed id, and it must stay on one line.
TEST_P(ParserDescriptionTest, NamesWhereTheTextGoesWrong) {
  const DescriptionCase& c = GetParam();
  ReadOutcome r = ReadText(c.text);
  ASSERT_EQ(r.err.rfind("failed to parse config file, ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.place), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.also), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("']'"), std::string::npos) << "no text the file lacks: " << r.err;
  EXPECT_EQ(r.err.find("[json.exception"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line only: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParserDescriptionTest,
    testing::Values(
        DescriptionCase{"JustOpenBrace", "{", "line 1, column 2", "end of input"},
        DescriptionCase{"MissingValueOnThirdLine", "{\n \"Region\": \"r\",\n \"LogLevel\": }",
                        "line 3, column 14", "'}'"},
        DescriptionCase{"UnclosedString", "{\"Region\":\"r", "line 1, column 13",
                        "missing closing quote"},
        DescriptionCase{"TextAfterTheObject", "{}x", "line 1, column 3", "end of input"},
        DescriptionCase{"Empty", "", "line 1, column 1", "end of input"},
        DescriptionCase{"CommentOnSecondLine", "{\"Region\":\"r\",\n // c\n\"LogLevel\":1}",
                        "line 2, column 2", "invalid literal"},
        DescriptionCase{"NumberBeyondEveryRange", "{\n\"LogLevel\":1e5000}", "line 2, column 17",
                        "number overflow"}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return info.param.name; });

// Nested(2) yields [[{"LogLevel":1}]], which is depth array levels around one object.
std::string Nested(size_t depth) {
  return std::string(depth, '[') + "{\"LogLevel\":1}" + std::string(depth, ']');
}

// Valid text of any depth or size is read; members below the root are not
// settings however deep they lie.
struct AcceptedCase {
  const char* name;
  std::string text;
  std::string expected_err;
  std::string region;
};
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class AcceptedTextTest : public ConfigReaderTest,
                         public testing::WithParamInterface<AcceptedCase> {};

// The nested LogLevel 1 must leave the level at its default of 4, and the print-out must match the
// defaults exactly. expected_err covers the one case that has a wrongly typed Region.
TEST_P(AcceptedTextTest, IsReadAndOnlyTheRootCounts) {
  const AcceptedCase& c = GetParam();
  ReadOutcome r = ReadText(c.text);
  EXPECT_EQ(r.err, c.expected_err);
  EXPECT_TRUE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetRegion(), c.region);
  EXPECT_EQ(CosSysConfig::Instance().GetLogLevel(), 4) << "nested members are not settings";
  EXPECT_EQ(r.out, DefaultPrintOut());
}

// The depth cases check that the reader copes with nesting far beyond what any setting needs. A
// 100000-deep array in place of Region gives only the type message and leaves Region empty. Of two
// members with the same name, the later one wins.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedTextTest,
    testing::Values(
        // The root and 127 levels below it.
        AcceptedCase{"Nested127Levels", WithKeys("\"Region\":\"r\",\"Deep\":" + Nested(126)), "",
                     "r"},
        AcceptedCase{"Nested100000Levels", WithKeys("\"Region\":\"r\",\"Deep\":" + Nested(100000)),
                     "", "r"},
        // Far more levels than a reader that recursed could take on its stack.
        AcceptedCase{"NestedAMillionLevels",
                     WithKeys("\"Region\":\"r\",\"Deep\":" + Nested(1000000)), "", "r"},
        AcceptedCase{"DeepArrayInPlaceOfRegion",
                     WithKeys("\"Region\":" + std::string(100000, '[') +
                              std::string(100000, ']')),
                     "failed to parse config file, Region should be string\n", ""},
        AcceptedCase{"TwoMiBString",
                     WithKeys("\"Region\":\"r\",\"Notes\":\"" + std::string(2 * 1024 * 1024, 'n') +
                              "\""),
                     "", "r"},
        AcceptedCase{"TwoMiBRegion",
                     WithKeys("\"Region\":\"" + std::string(2 * 1024 * 1024, 'r') + "\""), "",
                     std::string(2 * 1024 * 1024, 'r')},
        AcceptedCase{"LaterOfTwoSameNamedMembersWins",
                     WithKeys("\"Region\":\"first\",\"Region\":\"second\""), "", "second"},
        AcceptedCase{"SettingsOnlyInsideAnArrayMember",
                     WithKeys("\"Region\":\"r\",\"List\":[{\"LogLevel\":1},\"LogLevel\",2]"), "",
                     "r"}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

TEST_F(ConfigReaderTest, NulInAStringReachesThePrintOutAsIs) {
  ReadOutcome r = Read(WithKeys("\"DestDomain\":\"a\\u0000b\""));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.config.GetDestDomain(), std::string("a\0b", 3));
  EXPECT_NE(r.out.find("\ndest_domain:" + std::string("a\0b", 3) + "\n"), std::string::npos);
}

// LineRecorder sees each print-out line as one piece followed by a flush, which makes eighteen
// pieces. The 13 replaced bytes are "dest_domain:\n".
TEST_F(ConfigReaderTest, PrintOutLinesAreWholeAndFlushedEach) {
  LineRecorder out(std::cout);
  CosConfig::FromText(WithKeys("\"DestDomain\":\"127.0.0.1:9\""), kConfigPath);
  EXPECT_TRUE(out.EachLineOnePieceThenFlushed());
  EXPECT_EQ(out.Pieces(), 18u);
  std::string expected = DefaultPrintOut();
  expected.replace(expected.find("dest_domain:\n"), 13, "dest_domain:127.0.0.1:9\n");
  EXPECT_EQ(out.Text(), expected);
}

// The seven error pieces come from four sources. The first text gives four: the SecretId type
// error, the warning that follows because no access key was taken, then LogLevel and IsCheckMd5.
// "[]" gives the message naming the path, "{" gives a parse reason, and the absent file gives the
// open failure. Only the first six are checked as a prefix.
TEST_F(ConfigReaderTest, MessagesAreWholeLinesFlushedEach) {
  LineRecorder err(std::cerr);
  LineRecorder out(std::cout);
  CosConfig::FromText("{\"SecretId\":1,\"LogLevel\":\"x\",\"IsCheckMd5\":0}", kConfigPath);
  CosConfig::FromText("[]", kConfigPath);
  CosConfig::FromText("{", kConfigPath);
  CosConfig(std::string(kConfigPath) + ".absent");
  EXPECT_TRUE(err.EachLineOnePieceThenFlushed());
  EXPECT_EQ(err.Pieces(), 7u);
  EXPECT_EQ(err.Text().rfind("failed to parse config file, SecretId should be string\n"
                             "warnning, access_key or serete_key not exists\n"
                             "failed to parse config file, LogLevel should be unsigned interger\n"
                             "failed to parse config file, IsCheckMd5 should be boolean\n"
                             "failed to parse config file " + std::string(kConfigPath) + "\n"
                             "failed to parse config file, ", 0),
            0u)
      << err.Text();
}

// The three-byte UTF-8 byte order mark at the start of a file is skipped before parsing.
TEST_F(ConfigFileTest, Utf8ByteOrderMarkIsSkippedInAFile) {
  ReadOutcome r = ReadPath(
      dir_.Write("cos_config.json", "\xEF\xBB\xBF" + WithKeys("\"Region\":\"ap-beijing\"")));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetRegion(), "ap-beijing");
}

// The same CRLF text, read once from a file and once directly, must give identical messages and
// print-outs. The singleton is reset in between, so both reads start from defaults. " a " is
// trimmed to "a", and the string "no" spoils only IsCheckMd5.
TEST_F(ConfigFileTest, FileIsReadAsItsTextWouldBe) {
  const std::string text = "{\r\n \"SecretId\": \" a \",\r\n \"SecretKey\": \"b\",\r\n"
                           " \"Region\": \"ap-x\", \"LogLevel\": 3, \"AppID\": 12,\r\n"
                           " \"IsCheckMd5\": \"no\"\r\n}\r\n";
  std::string path = dir_.Write("cos_config.json", text);
  ReadOutcome from_file = ReadPath(path);
  CosSysConfig::Instance().ResetForTesting();
  ReadOutcome from_text = ReadText(text);
  EXPECT_EQ(from_file.err, from_text.err);
  EXPECT_EQ(from_file.err, "failed to parse config file, IsCheckMd5 should be boolean\n");
  EXPECT_EQ(from_file.out, from_text.out);
  EXPECT_NE(from_file.out.find("log_level:3\n"), std::string::npos);
  EXPECT_TRUE(from_file.config.IsReadSucceeded());
  EXPECT_EQ(from_file.config.GetAccessKey(), "a");
  EXPECT_EQ(from_file.config.GetRegion(), "ap-x");
  EXPECT_EQ(from_file.config.GetAppId(), 12u);

  // A file's messages name its own path.
  ReadOutcome array = ReadPath(dir_.Write("array.json", "[]"));
  // A file's failure message names that file's own path, not kConfigPath.
  EXPECT_EQ(array.err, "failed to parse config file " + (dir_.path() / "array.json").string() + "\n");
}

// A 2 MiB file is well under the size bound and is read whole.
TEST_F(ConfigFileTest, FileOfTwoMiBIsRead) {
  ReadOutcome r = ReadPath(dir_.Write(
      "cos_config.json", WithKeys("\"Region\":\"" + std::string(2 * 1024 * 1024, 'r') + "\"")));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetRegion().size(), 2u * 1024 * 1024);
}

// The padding is sized so the whole text is 64 MiB plus one byte, that is 67108865. Such a file is
// refused before parsing, with the bound of 67108864 bytes in the message, and the earlier level 2
// stays.
TEST_F(ConfigFileTest, FileBeyondSixtyFourMiBIsRefusedWithItsBound) {
  CosSysConfig::Instance().SetLogLevel(2);
  std::string padding(64 * 1024 * 1024 - WithKeys("\"Region\":\"r\",\"Pad\":\"\"").size() + 1, ' ');
  std::string text = WithKeys("\"Region\":\"r\",\"Pad\":\"" + padding + "\"");
  ASSERT_EQ(text.size(), 64u * 1024 * 1024 + 1);
  ReadOutcome r = ReadPath(dir_.Write("cos_config.json", text));
  EXPECT_EQ(r.err, "failed to parse config file, the file is larger than 67108864 bytes\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetRegion(), "");
  EXPECT_EQ(CosSysConfig::Instance().GetLogLevel(), 2);

  // Seven is the length of "\"Pad\":\"". Removing one padding byte leaves exactly 67108864 bytes,
  // which is accepted, so the bound is inclusive.
  text.erase(text.find("\"Pad\":\"") + 7, 1);  // exactly at the bound
  ReadOutcome at_bound = ReadPath(dir_.Write("cos_config.json", text));
  EXPECT_EQ(at_bound.err, "");
  EXPECT_EQ(at_bound.config.GetRegion(), "r");
}

// The byte order mark is skipped in text handed in directly too.
TEST_F(ConfigReaderTest, Utf8ByteOrderMarkIsSkipped) {
  ReadOutcome r = Read("\xEF\xBB\xBF" + WithKeys("\"Region\":\"ap-beijing\""));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetRegion(), "ap-beijing");
}

// CRLF counts as whitespace and unknown members are ignored. The nested LogLevel is not a setting,
// and "region" in lower case does not match "Region".
TEST_F(ConfigReaderTest, CrLfLineEndsAndUnknownMembersAreFine) {
  ReadOutcome r = Read("{\r\n \"SecretId\": \"a\",\r\n \"SecretKey\": \"b\",\r\n"
                       " \"Other\": {\"LogLevel\": 1},\r\n \"region\": \"x\"\r\n}\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.config.GetRegion(), "") << "names match case and all";
  EXPECT_EQ(CosSysConfig::Instance().GetLogLevel(), 4) << "nested members are not settings";
}

// One integer key, its JSON text, and what the setting holds afterwards.
struct IntegerCase {
  // Name shown by gtest for the case.
  const char* name;
  // Configuration key under test.
  const char* key;
  // JSON text of the value, spliced in unquoted.
  std::string json_value;
  // Reads the setting back after the read.
  std::function<int64_t()> read_back;
  // Value the setting must hold afterwards.
  int64_t expected;
  // True when the value must be rejected with the "unsigned" message, leaving the setting at its
  // former value.
  bool type_error;
};
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }


class IntegerKeyTest : public ConfigReaderTest, public testing::WithParamInterface<IntegerCase> {};

// An accepted whole number is cut to the setting's width before its limits apply. A rejected one
// leaves the read a success, gives one message, and still lets the print-out follow.
TEST_P(IntegerKeyTest, TakesLowBitsAndLimitsOrRejects) {
  const IntegerCase& c = GetParam();
  ReadOutcome r = Read(WithKeys("\"" + std::string(c.key) + "\":" + c.json_value));
  EXPECT_TRUE(r.config.IsReadSucceeded()) << "a wrongly typed key does not fail the read";
  if (c.type_error) {
    EXPECT_EQ(r.err,
              "failed to parse config file, " + std::string(c.key) + " should be unsigned interger\n");
  } else {
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(c.read_back(), c.expected);
  EXPECT_NE(r.out.find("keepintvl:5\n"), std::string::npos) << "print-out follows";
}

int64_t UploadThreads() { return CosSysConfig::Instance().GetUploadThreadPoolSize(); }
int64_t AsynThreads() { return CosSysConfig::Instance().GetAsynThreadPoolSize(); }
int64_t DownThreads() { return CosSysConfig::Instance().GetDownThreadPoolSize(); }
int64_t DownSlice() { return CosSysConfig::Instance().GetDownSliceSize(); }
int64_t LogLevel() { return CosSysConfig::Instance().GetLogLevel(); }
int64_t LogOutType() { return CosSysConfig::Instance().GetLogOutType(); }
// Timeouts and the sign expiry are cast to int64_t so that every case compares the same way.
int64_t ConnTimeout() { return static_cast<int64_t>(CosSysConfig::Instance().GetConnTimeoutInms()); }
int64_t RecvTimeout() { return static_cast<int64_t>(CosSysConfig::Instance().GetRecvTimeoutInms()); }
int64_t SignExpiry() { return static_cast<int64_t>(CosSysConfig::Instance().GetAuthExpiredTime()); }
// Compared as the bit pattern, so 2^64-1 reads back as -1.
int64_t PartSize() { return static_cast<int64_t>(CosSysConfig::Instance().GetUploadPartSize()); }

// UploadThreadPoolSize: 0 becomes 1 and 250 becomes 100. 2^32+1 keeps the low bits 1, and 2^32
// keeps 0, which then rises to 1. DownloadSliceSize stays within 4096 to 20971520, and 2^32+4096
// keeps 4096. LogLevel and LogoutType take the low 32 bits as signed, so 2^31 becomes INT32_MIN.
// The connect timeout and part size keep all 64 bits. Fractions and exponents, even 6000.0 and
// 6e3, are rejected, as are negatives other than -0, non-numbers and values of 2^64 or more.
INSTANTIATE_TEST_SUITE_P(
    Limits, IntegerKeyTest,
    testing::Values(
        IntegerCase{"UploadThreadsZero", "UploadThreadPoolSize", "0", UploadThreads, 1, false},
        IntegerCase{"UploadThreads100", "UploadThreadPoolSize", "100", UploadThreads, 100, false},
        IntegerCase{"UploadThreads250", "UploadThreadPoolSize", "250", UploadThreads, 100, false},
        IntegerCase{"UploadThreads2Pow32Plus1", "UploadThreadPoolSize", "4294967297", UploadThreads,
                    1, false},
        IntegerCase{"UploadThreads2Pow32", "UploadThreadPoolSize", "4294967296", UploadThreads, 1,
                    false},
        IntegerCase{"AsynThreadsZero", "AsynThreadPoolSize", "0", AsynThreads, 1, false},
        IntegerCase{"AsynThreads500", "AsynThreadPoolSize", "500", AsynThreads, 500, false},
        IntegerCase{"AsynThreadsMax32", "AsynThreadPoolSize", "4294967295", AsynThreads,
                    4294967295LL, false},
        IntegerCase{"DownThreadsZero", "DownloadThreadPoolSize", "0", DownThreads, 1, false},
        IntegerCase{"DownThreads64", "DownloadThreadPoolSize", "64", DownThreads, 10, false},
        IntegerCase{"DownThreads7", "DownloadThreadPoolSize", "7", DownThreads, 7, false},
        IntegerCase{"DownSlice1000", "DownloadSliceSize", "1000", DownSlice, 4096, false},
        IntegerCase{"DownSlice4096", "DownloadSliceSize", "4096", DownSlice, 4096, false},
        IntegerCase{"DownSliceMax", "DownloadSliceSize", "20971520", DownSlice, 20971520, false},
        IntegerCase{"DownSliceAboveMax", "DownloadSliceSize", "20971521", DownSlice, 20971520,
                    false},
        IntegerCase{"DownSliceLow32Small", "DownloadSliceSize", "4294971392", DownSlice, 4096,
                    false},
        IntegerCase{"LogLevelMax32IsMinusOne", "LogLevel", "4294967295", LogLevel, -1, false},
        IntegerCase{"LogLevelTwo", "LogLevel", "2", LogLevel, 2, false},
        IntegerCase{"LogLevel2Pow31", "LogLevel", "2147483648", LogLevel, -2147483647LL - 1, false},
        IntegerCase{"LogoutTypeZero", "LogoutType", "0", LogOutType, 0, false},
        IntegerCase{"LogoutType2Pow32", "LogoutType", "4294967296", LogOutType, 0, false},
        IntegerCase{"ConnTimeoutKeeps64Bits", "ConnectTimeoutInms", "4294967297", ConnTimeout,
                    4294967297LL, false},
        IntegerCase{"PartSizeMax64", "UploadPartSize", "18446744073709551615", PartSize, -1, false},
        IntegerCase{"PartSizeMaxSigned64", "UploadPartSize", "9223372036854775807", PartSize,
                    9223372036854775807LL, false},
        IntegerCase{"PartSize2Pow63", "UploadPartSize", "9223372036854775808", PartSize,
                    -9223372036854775807LL - 1, false},
        IntegerCase{"SignExpiryZero", "SignExpiredTime", "0", SignExpiry, 0, false},
        IntegerCase{"MinusZeroIsZero", "SignExpiredTime", "-0", SignExpiry, 0, false},
        // Rejected: the key keeps its former value.
        IntegerCase{"Fraction", "ConnectTimeoutInms", "5000.5", ConnTimeout, 5000, true},
        IntegerCase{"WholeFraction", "ConnectTimeoutInms", "6000.0", ConnTimeout, 5000, true},
        IntegerCase{"Exponent", "ConnectTimeoutInms", "6e3", ConnTimeout, 5000, true},
        IntegerCase{"HugeExponent", "ConnectTimeoutInms", "1e400", ConnTimeout, 5000, true},
        IntegerCase{"FarBeyondDoubleRange", "ConnectTimeoutInms", "1e4000", ConnTimeout, 5000, true},
        IntegerCase{"TinyExponent", "ConnectTimeoutInms", "1e-400", ConnTimeout, 5000, true},
        IntegerCase{"MinusZeroExponent", "ConnectTimeoutInms", "-0e0", ConnTimeout, 5000, true},
        IntegerCase{"NegativeHugeExponent", "ConnectTimeoutInms", "-1e400", ConnTimeout, 5000,
                    true},
        IntegerCase{"NegativeZeroFraction", "ConnectTimeoutInms", "-0.0", ConnTimeout, 5000, true},
        IntegerCase{"String", "ConnectTimeoutInms", "\"5000\"", ConnTimeout, 5000, true},
        IntegerCase{"Boolean", "ReceiveTimeoutInms", "true", RecvTimeout, 5000, true},
        IntegerCase{"Null", "ReceiveTimeoutInms", "null", RecvTimeout, 5000, true},
        IntegerCase{"Object", "ReceiveTimeoutInms", "{\"v\":1}", RecvTimeout, 5000, true},
        IntegerCase{"Array", "ReceiveTimeoutInms", "[1]", RecvTimeout, 5000, true},
        IntegerCase{"Negative", "SignExpiredTime", "-1", SignExpiry, 3600, true},
        IntegerCase{"NegativeThreads", "UploadThreadPoolSize", "-5", UploadThreads, 5, true},
        IntegerCase{"NegativeBeyond64", "LogLevel", "-99999999999999999999", LogLevel, 4, true},
        IntegerCase{"Exactly2Pow64", "UploadPartSize", "18446744073709551616", PartSize, 10485760,
                    true},
        IntegerCase{"FarBeyond64", "UploadPartSize", std::string(400, '9'), PartSize, 10485760,
                    true}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });

// Only AppID (-3) and UploadPartSize (2^64) are spoiled, while LogLevel and Region are applied.
// The messages list AppID before UploadPartSize, the opposite of the text's order, so the reader
// checks keys in its own order.
TEST_F(ConfigReaderTest, OutOfRangeIntegerSpoilsOnlyItsOwnKey) {
  ReadOutcome r = Read(WithKeys("\"UploadPartSize\":18446744073709551616,\"LogLevel\":2,"
                                "\"Region\":\"r-1\",\"AppID\":-3"));
  EXPECT_EQ(r.err,
            "failed to parse config file, AppID should be unsigned interger\n"
            "failed to parse config file, UploadPartSize should be unsigned interger\n");
  EXPECT_EQ(CosSysConfig::Instance().GetLogLevel(), 2);
  EXPECT_EQ(r.config.GetRegion(), "r-1");
  EXPECT_EQ(r.config.GetAppId(), 0u);
}

// Digits and escaped quotes inside a string value are kept as text and never taken as numbers.
TEST_F(ConfigReaderTest, NumbersInsideStringsAreLeftAlone) {
  ReadOutcome r = Read(WithKeys("\"Region\":\"-1 99999999999999999999999 \\\"-7\\\"\""));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.config.GetRegion(), "-1 99999999999999999999999 \"-7\"");
}

// AppID keeps all 64 bits, and it is absent from the print-out.
TEST_F(ConfigReaderTest, AppIdKeepsSixtyFourBits) {
  ReadOutcome r = Read(WithKeys("\"AppID\":18446744073709551615"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.config.GetAppId(), UINT64_MAX);
  EXPECT_EQ(r.out.find("18446744073709551615"), std::string::npos) << "AppID is not printed";
}

struct TypedKeyCase {
  const char* name;
  std::string members;
  std::string expected_err;
};
void PrintTo(const TypedKeyCase& c, std::ostream* os) { *os << c.name; }


class TypedKeyTest : public ConfigReaderTest, public testing::WithParamInterface<TypedKeyCase> {};

// A wrongly typed key gives its one message and keeps its default, so the print-out still equals
// the defaults.
TEST_P(TypedKeyTest, WrongTypeGivesItsLineAndTheReadGoesOn) {
  ReadOutcome r = Read(WithKeys(GetParam().members));
  EXPECT_EQ(r.err, GetParam().expected_err);
  EXPECT_TRUE(r.config.IsReadSucceeded());
  EXPECT_EQ(r.out, DefaultPrintOut());
}

// InTableOrder lists IntranetAddr, IsCheckMd5, LogLevel and Region in the text. The messages come
// as Region, LogLevel, IsCheckMd5, IntranetAddr, which is the reader's own order for checking
// keys.
INSTANTIATE_TEST_SUITE_P(
    Types, TypedKeyTest,
    testing::Values(
        TypedKeyCase{"CheckMd5String", "\"IsCheckMd5\":\"true\"",
                     "failed to parse config file, IsCheckMd5 should be boolean\n"},
        TypedKeyCase{"SameToHostNumber", "\"IsDomainSameToHost\":1",
                     "failed to parse config file, IsDomainSameToHost should be boolean\n"},
        TypedKeyCase{"UseIntranetNull", "\"IsUseIntranet\":null",
                     "failed to parse config file, IsUseIntranet should be boolean\n"},
        TypedKeyCase{"RegionNumber", "\"Region\":5",
                     "failed to parse config file, Region should be string\n"},
        TypedKeyCase{"DestDomainArray", "\"DestDomain\":[\"a\"]",
                     "failed to parse config file, DestDomain should be string\n"},
        TypedKeyCase{"IntranetAddrBoolean", "\"IntranetAddr\":false",
                     "failed to parse config file, IntranetAddr should be string\n"},
        TypedKeyCase{"InTableOrder",
                     "\"IntranetAddr\":1,\"IsCheckMd5\":0,\"LogLevel\":\"x\",\"Region\":{}",
                     "failed to parse config file, Region should be string\n"
                     "failed to parse config file, LogLevel should be unsigned interger\n"
                     "failed to parse config file, IsCheckMd5 should be boolean\n"
                     "failed to parse config file, IntranetAddr should be string\n"}),
    [](const testing::TestParamInfo<TypedKeyCase>& info) { return info.param.name; });

// AccessKey comes first in the text, yet SecretId still takes the access key.
TEST_F(ConfigReaderTest, SecretIdWinsOverAccessKey) {
  ReadOutcome r = Read("{\"AccessKey\":\"from-access-key\",\"SecretId\":\"from-secret-id\","
                       "\"SecretKey\":\"sk\"}");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.config.GetAccessKey(), "from-secret-id");
}

// A non-string SecretId gives its message and leaves AccessKey in place. Because a key is present,
// no warning follows.
TEST_F(ConfigReaderTest, AccessKeyStaysWhenSecretIdIsNotAString) {
  ReadOutcome r = Read("{\"SecretId\":12,\"AccessKey\":\"from-access-key\",\"SecretKey\":\"sk\"}");
  EXPECT_EQ(r.err, "failed to parse config file, SecretId should be string\n");
  EXPECT_EQ(r.config.GetAccessKey(), "from-access-key");
}

// Without SecretId, AccessKey alone supplies the access key id.
TEST_F(ConfigReaderTest, AccessKeyAloneIsTheAccessKeyId) {
  ReadOutcome r = Read("{\"AccessKey\":\"ak\",\"SecretKey\":\"sk\"}");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.config.GetAccessKey(), "ak");
  EXPECT_EQ(r.config.GetSecretKey(), "sk");
}

struct KeyWarningCase {
  const char* name;
  std::string members;
  std::string expected_err;
};
void PrintTo(const KeyWarningCase& c, std::ostream* os) { *os << c.name; }


class KeyWarningTest : public ConfigReaderTest,
                       public testing::WithParamInterface<KeyWarningCase> {};

// The warning depends on emptiness before trimming. Values of spaces only raise no warning, even
// though they are trimmed to "" afterwards. A SecretId type error is reported before the warning,
// and a Region type error after it.
TEST_P(KeyWarningTest, WarnsWhenEitherKeyIsEmptyBeforeTrimming) {
  ReadOutcome r = Read("{" + GetParam().members + "}");
  EXPECT_EQ(r.err, GetParam().expected_err);
  EXPECT_TRUE(r.config.IsReadSucceeded());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyWarningTest,
    testing::Values(
        KeyWarningCase{"BothPresent", "\"SecretId\":\"a\",\"SecretKey\":\"b\"", ""},
        KeyWarningCase{"NoSecretKey", "\"SecretId\":\"a\"", kWarning},
        KeyWarningCase{"NoAccessKey", "\"SecretKey\":\"b\"", kWarning},
        KeyWarningCase{"EmptySecretKey", "\"SecretId\":\"a\",\"SecretKey\":\"\"", kWarning},
        KeyWarningCase{"SpacesOnlyRaiseNoWarning", "\"SecretId\":\"   \",\"SecretKey\":\" \"", ""},
        KeyWarningCase{"TypeErrorComesFirst", "\"SecretId\":1,\"SecretKey\":\"b\"",
                       "failed to parse config file, SecretId should be string\n" +
                           std::string(kWarning)},
        KeyWarningCase{"RegionErrorComesAfter", "\"Region\":1",
                       std::string(kWarning) +
                           "failed to parse config file, Region should be string\n"}),
    [](const testing::TestParamInfo<KeyWarningCase>& info) { return info.param.name; });

// Only code 32 is trimmed, and only at the two ends of SecretId, SecretKey and Region. DestDomain
// and IntranetAddr keep their spaces, both in the configuration and in the singleton.
TEST_F(ConfigReaderTest, KeysAndRegionLoseSpacesOnlyAtTheirEnds) {
  ReadOutcome r = Read("{\"SecretId\":\"  AKID x  \",\"SecretKey\":\"\\tsk \",\"Region\":\" ap-x \","
                       "\"DestDomain\":\" 127.0.0.1:9 \",\"IntranetAddr\":\" 10.0.0.1 \"}");
  EXPECT_EQ(r.config.GetAccessKey(), "AKID x");
  EXPECT_EQ(r.config.GetSecretKey(), "\tsk") << "only code 32 is trimmed";
  EXPECT_EQ(r.config.GetRegion(), "ap-x");
  EXPECT_EQ(r.config.GetDestDomain(), " 127.0.0.1:9 ");
  EXPECT_EQ(r.config.GetIntranetAddr(), " 10.0.0.1 ");
  EXPECT_EQ(CosSysConfig::Instance().GetDestDomain(), " 127.0.0.1:9 ");
  EXPECT_EQ(CosSysConfig::Instance().GetIntranetAddr(), " 10.0.0.1 ");
}

// Values of spaces only end up empty after trimming, with no warning.
TEST_F(ConfigReaderTest, SpacesOnlyKeysEndUpEmpty) {
  ReadOutcome r = Read("{\"SecretId\":\"   \",\"SecretKey\":\" \",\"Region\":\"  \"}");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.config.GetAccessKey(), "");
  EXPECT_EQ(r.config.GetSecretKey(), "");
  EXPECT_EQ(r.config.GetRegion(), "");
}

// IsIntranetSet becomes true once IsUseIntranet holds a boolean, even false. A string there gives
// a type error and leaves it unset. The address and switch are also copied into the singleton.
TEST_F(ConfigReaderTest, IntranetValuesMarkTheConfigurationAsSet) {
  ReadOutcome plain = Read(WithKeys(""));
  EXPECT_FALSE(plain.config.IsIntranetSet());

  ReadOutcome with_switch = Read(WithKeys("\"IsUseIntranet\":false"));
  EXPECT_TRUE(with_switch.config.IsIntranetSet());
  EXPECT_FALSE(with_switch.config.IsUseIntranet());

  ReadOutcome with_addr = Read(WithKeys("\"IntranetAddr\":\"10.1.2.3\",\"IsUseIntranet\":true"));
  EXPECT_TRUE(with_addr.config.IsIntranetSet());
  EXPECT_TRUE(with_addr.config.IsUseIntranet());
  EXPECT_EQ(with_addr.config.GetIntranetAddr(), "10.1.2.3");
  EXPECT_TRUE(CosSysConfig::Instance().IsUseIntranet());
  EXPECT_EQ(CosSysConfig::Instance().GetIntranetAddr(), "10.1.2.3");

  ReadOutcome wrong_type = Read(WithKeys("\"IsUseIntranet\":\"yes\""));
  EXPECT_FALSE(wrong_type.config.IsIntranetSet());
}

// Every print-out value except upload_copy_part_size and the three keepalive lines comes from the
// text. LogoutType 4294967294 prints as -2, being 2^32-2 taken as signed 32 bits. IsCheckMd5,
// Region and AppID are kept but never printed.
TEST_F(ConfigReaderTest, PrintOutShowsEveryProcessWideValue) {
  ReadOutcome r = Read(WithKeys(
      "\"UploadPartSize\":1048576,\"SignExpiredTime\":60,\"ConnectTimeoutInms\":1500,"
      "\"ReceiveTimeoutInms\":2500,\"UploadThreadPoolSize\":7,\"AsynThreadPoolSize\":3,"
      "\"LogoutType\":4294967294,\"LogLevel\":3,\"DownloadThreadPoolSize\":4,"
      "\"DownloadSliceSize\":8192,\"IsCheckMd5\":true,\"DestDomain\":\"127.0.0.1:8080\","
      "\"IsDomainSameToHost\":true,\"IsUseIntranet\":true,\"IntranetAddr\":\"10.0.0.2\","
      "\"Region\":\"ap-test\",\"AppID\":1250000000"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "upload_part_size:1048576\n"
            "upload_copy_part_size:20971520\n"
            "sign_expire_in_s:60\n"
            "conn_timeout_in_ms:1500\n"
            "recv_timeout_in_ms:2500\n"
            "threadpool_size:7\n"
            "asyn_threadpool_size:3\n"
            "log_outtype:-2\n"
            "log_level:3\n"
            "down_thread_pool_size:4\n"
            "down_slice_size:8192\n"
            "is_domain_same_to_host:1\n"
            "dest_domain:127.0.0.1:8080\n"
            "is_use_intranet:1\n"
            "intranet_addr:10.0.0.2\n"
            "keepalive:0\n"
            "keepidle:20\n"
            "keepintvl:5\n");
  EXPECT_TRUE(CosSysConfig::Instance().IsCheckMd5());
  EXPECT_EQ(r.config.GetDestDomain(), "127.0.0.1:8080");
  EXPECT_EQ(r.config.GetAppId(), 1250000000u);
}

// Even with a type error message on standard error, no credential appears in either stream.
TEST_F(ConfigReaderTest, SecretsAreNeverPrinted) {
  const std::string secret_id = "AKIDsecretidvalue0001";
  const std::string secret_key = "topsecretkeyvalue0002";
  ReadOutcome r = Read("{\"AccessKey\":\"AKIDaccesskeyvalue0003\",\"SecretId\":\"" + secret_id +
                       "\",\"SecretKey\":\"" + secret_key + "\",\"LogLevel\":\"bad\"}");
  for (const std::string& s : {secret_id, secret_key, std::string("AKIDaccesskeyvalue0003")}) {
    EXPECT_EQ(r.out.find(s), std::string::npos);
    EXPECT_EQ(r.err.find(s), std::string::npos);
  }
}

// The first read sets the singleton's level to 1 and DestDomain to "d1". The second read leaves
// those in place and prints them, because its own LogLevel is rejected. Its configuration holds
// only what the second text gave and defaults for the rest.
TEST_F(ConfigReaderTest, ProcessWideValuesCarryOverWhileTheConfigurationStartsAfresh) {
  ReadOutcome first = Read("{\"SecretId\":\"a1\",\"SecretKey\":\"s1\",\"Region\":\"r1\","
                           "\"AppID\":7,\"LogLevel\":1,\"DestDomain\":\"d1\","
                           "\"IsUseIntranet\":true}");
  EXPECT_EQ(first.config.GetRegion(), "r1");

  ReadOutcome second = Read("{\"SecretId\":\"a2\",\"SecretKey\":\"s2\",\"LogLevel\":\"one\"}");
  EXPECT_EQ(second.err, "failed to parse config file, LogLevel should be unsigned interger\n");
  EXPECT_EQ(CosSysConfig::Instance().GetLogLevel(), 1) << "kept from the first read";
  EXPECT_EQ(CosSysConfig::Instance().GetDestDomain(), "d1");
  EXPECT_NE(second.out.find("log_level:1\n"), std::string::npos);
  EXPECT_NE(second.out.find("dest_domain:d1\n"), std::string::npos);
  // The configuration's own members come from the second read alone.
  EXPECT_EQ(second.config.GetRegion(), "");
  EXPECT_EQ(second.config.GetAppId(), 0u);
  EXPECT_EQ(second.config.GetAccessKey(), "a2");
  EXPECT_EQ(second.config.GetDestDomain(), "");
  EXPECT_FALSE(second.config.IsIntranetSet());
  EXPECT_FALSE(second.config.IsUseIntranet());
  // The first configuration is a value of its own.
  EXPECT_EQ(first.config.GetAccessKey(), "a1");
}

// A root that is not an object fails the read and leaves the values of the earlier read untouched.
TEST_F(ConfigReaderTest, FailedReadKeepsEarlierProcessWideValues) {
  Read(WithKeys("\"LogLevel\":2,\"UploadThreadPoolSize\":9"));
  ReadOutcome r = Read("[1]");
  EXPECT_FALSE(r.config.IsReadSucceeded());
  EXPECT_EQ(CosSysConfig::Instance().GetLogLevel(), 2);
  EXPECT_EQ(CosSysConfig::Instance().GetUploadThreadPoolSize(), 9u);
}

// The other handle keeps the file open for reading and writing with both shares granted while the
// reader opens it. The read must still succeed.
TEST_F(ConfigFileTest, FileOpenElsewhereForWritingIsStillRead) {
  std::string path = dir_.Write("cos_config.json", WithKeys("\"Region\":\"shared\""));
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ReadOutcome r = ReadPath(path);
  CloseHandle(other);
  EXPECT_EQ(r.config.GetRegion(), "shared");
}

TEST_F(ConfigReaderTest, NonAsciiStringValuesArriveAsUtf8) {
  ReadOutcome r = Read(WithKeys("\"Region\":\"ap-\xE5\x8C\x97\xE4\xBA\xAC\","
                                "\"DestDomain\":\"\\u00e9x\""));
  EXPECT_EQ(r.config.GetRegion(), "ap-\xE5\x8C\x97\xE4\xBA\xAC");
  EXPECT_EQ(r.config.GetDestDomain(), "\xC3\xA9x");
}

}  // namespace
