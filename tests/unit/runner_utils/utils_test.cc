/*
 * Tests the UTF-16 to UTF-8 helper, the code-page converters NarrowFromWide and WideFromNarrow,
 * and GetCommandLineArguments, mostly through name-labelled parameter tables.
 */
#include "utils.h"
#include "text_conversion.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Utf8Case {
  const char* name;
  std::wstring input;
  std::string expected;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8FromUtf16Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8FromUtf16Test, Converts) {
  const Utf8Case& c = GetParam();
  std::string out = Utf8FromUtf16(c.input.c_str());
  EXPECT_EQ(out, c.expected);
  // The length counts the bytes only, never a terminating null.
  EXPECT_EQ(out.size(), c.expected.size());
}

// Any unpaired or misordered surrogate makes the whole result empty rather than a partial string,
// while a valid pair becomes one four-byte sequence after the 'a'.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8FromUtf16Test,
    testing::Values(
        Utf8Case{"Empty", L"", ""},
        Utf8Case{"Ascii", L"hello world", "hello world"},
        Utf8Case{"TwoByte", L"caf\u00e9", "caf\xc3\xa9"},
        Utf8Case{"ThreeByte", L"\u665a\u971e", "\xe6\x99\x9a\xe9\x9c\x9e"},
        Utf8Case{"SurrogatePair", std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00)},
                 "a\xf0\x9f\x98\x80"},
        Utf8Case{"LoneHighSurrogate", std::wstring{L'a', wchar_t(0xD83D), L'b'}, ""},
        Utf8Case{"LoneLowSurrogate", std::wstring{wchar_t(0xDE00)}, ""},
        Utf8Case{"TrailingHighSurrogate", std::wstring{L'x', wchar_t(0xD800)}, ""},
        Utf8Case{"SwappedPair", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, ""},
        Utf8Case{"Spaces", L" a b ", " a b "}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8FromUtf16, NullGivesEmpty) { EXPECT_EQ(Utf8FromUtf16(nullptr), ""); }

TEST(Utf8FromUtf16, LongInput) {
  // 100000 characters that each take two UTF-8 bytes must give exactly 200000 bytes.
  std::wstring input(100000, L'\u00e9');
  std::string out = Utf8FromUtf16(input.c_str());
  ASSERT_EQ(out.size(), 200000u);
  EXPECT_EQ(out.substr(0, 4), "\xc3\xa9\xc3\xa9");
}

// The converter under Utf8FromUtf16, with the other code pages and the
// replacing mode the host and its test tools use.
struct CodePageCase {
  const char* name;
  UINT code_page;
  DWORD flags;
  std::wstring wide;
  std::string narrow;
  bool round_trip;  // narrow converts back to exactly `wide`
};

void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.name; }

class TextConversionTest : public testing::TestWithParam<CodePageCase> {};

TEST_P(TextConversionTest, ConvertsBothWays) {
  const CodePageCase& c = GetParam();
  // flags reach only the wide-to-narrow direction; WideFromNarrow takes just the code page.
  EXPECT_EQ(NarrowFromWide(c.wide, c.code_page, c.flags), c.narrow);
  if (c.round_trip) EXPECT_EQ(WideFromNarrow(c.narrow, c.code_page), c.wide);
}

// With WC_ERR_INVALID_CHARS an invalid input gives an empty string, while flags 0 substitutes a
// replacement for a lone surrogate, and a character code page 1252 cannot map becomes "?".
// round_trip is false for these lossy rows because the narrow form cannot give the input back.
INSTANTIATE_TEST_SUITE_P(
    Table, TextConversionTest,
    testing::Values(
        CodePageCase{"EmptyUtf8", CP_UTF8, 0, L"", "", true},
        CodePageCase{"EmptyAnsi", CP_ACP, 0, L"", "", true},
        CodePageCase{"AsciiAnsi", CP_ACP, 0, L"C:\\velmora\\data", "C:\\velmora\\data", true},
        CodePageCase{"Latin1", 1252, 0, L"caf\u00e9 \u20ac", "caf\xe9 \x80", true},
        CodePageCase{"Utf8", CP_UTF8, WC_ERR_INVALID_CHARS, L"\u665a\u971e",
                     "\xe6\x99\x9a\xe9\x9c\x9e", true},
        // Embedded nulls are text like any other: lengths are counted.
        CodePageCase{"EmbeddedNull", CP_UTF8, 0, std::wstring(L"a\0b", 3), std::string("a\0b", 3),
                     true},
        CodePageCase{"LoneSurrogateRefused", CP_UTF8, WC_ERR_INVALID_CHARS,
                     std::wstring{L'a', wchar_t(0xD83D)}, "", false},
        CodePageCase{"LoneSurrogateReplaced", CP_UTF8, 0, std::wstring{L'a', wchar_t(0xD83D)},
                     "a\xef\xbf\xbd", false},
        CodePageCase{"UnmappableAnsiReplaced", 1252, 0, L"\u665a", "?", false}),
    [](const testing::TestParamInfo<CodePageCase>& info) { return std::string(info.param.name); });

TEST(TextConversion, InvalidUtf8BecomesTheReplacementCharacter) {
  // Invalid UTF-8 is not refused in this direction: the bad byte becomes U+FFFD and the text
  // before it is kept.
  EXPECT_EQ(WideFromNarrow("a\xff", CP_UTF8), std::wstring(L"a\ufffd"));
}

// The test program's own command line always has its path first; what follows
// are exactly the arguments after it.
TEST(GetCommandLineArguments, SkipsProgramPath) {
  std::vector<std::string> args = GetCommandLineArguments();
  int argc = 0;
  // The expected list comes from the system's own parser of the same command line, so the test
  // holds whatever arguments the runner passed.
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  ASSERT_NE(argv, nullptr);
  // One element fewer than argc, because the program path at index 0 is dropped.
  ASSERT_EQ(static_cast<int>(args.size()), argc - 1);
  for (int i = 1; i < argc; i++) {
    EXPECT_EQ(args[i - 1], Utf8FromUtf16(argv[i])) << i;
  }
  ::LocalFree(argv);
}

}  // namespace
