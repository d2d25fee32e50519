// The SDK's pure parts, called directly: text helpers, the request target,
// answer parsing from plain text and bytes, the download's temporary name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http_answer.h"
#include "local_file.h"
#include "request_target.h"
#include "sdk_text.h"
#include "storage_result.h"

namespace {

using namespace cos_sdk;

// True when any byte is below 0x20 or is 0x7F; bytes from 0x80 up count as text.
bool HasControlCharacter(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The second field picks a UTF-8 or ANSI reading; invalid bytes, a sequence cut off at the end,
// and an overlong encoding are each refused.
TEST(SdkTextTest, ToWideConvertsUtf8OrAnsiAndRefusesInvalidUtf8) {
  struct Case {
    std::string text;
    bool utf8;
    bool ok;
    std::wstring wide;
  } cases[] = {
      {"", true, true, L""},
      {"plain.txt", true, true, L"plain.txt"},
      {"C:\\dir\\f", false, true, L"C:\\dir\\f"},
      {"\xE6\x99\x9A\xE9\x9C\x9E \xC3\xA9", true, true, L"\u665a\u971e \u00e9"},
      {"\xF0\x9F\x98\x80", true, true, L"\U0001F600"},
      {"bad\xFF\xFE", true, false, L""},
      {"cut\xE6\x99", true, false, L""},
      {"\xC0\xAF", true, false, L""},  // overlong "/"
  };
  // Each conversion writes into a string that already holds text, so the case shows that out is
  // overwritten: on refusal it ends up empty rather than still holding "stale".
  for (const auto& c : cases) {
    std::wstring out = L"stale";
    EXPECT_EQ(ToWide(c.text, c.utf8, &out), c.ok) << c.text;
    EXPECT_EQ(out, c.wide) << c.text;
  }
}

// Each control byte, NUL, tab, CR, LF, ESC and DEL included, becomes exactly one space, so "\r\n"
// leaves two spaces; the printable text after ESC stays, and bytes from 0x80 up pass through
// unchanged.
TEST(SdkTextTest, SingleLineReplacesEveryControlCharacter) {
  EXPECT_EQ(SingleLine("a\r\nHttpStatus=200\nb\tc\x1b[31m\x7f"), "a  HttpStatus=200 b c [31m ");
  EXPECT_EQ(SingleLine(std::string("x\0y", 3)), "x y");
  EXPECT_EQ(SingleLine("\xE6\x99\x9A ok"), "\xE6\x99\x9A ok");
}

// Only an unsigned run of ASCII digits is taken, with no sign, blank, separator, point or prefix.
// Leading zeros are allowed, but a 20-digit text fails even when its value is 5; 19 nines fit, and
// 2^64 fails as overflow.
TEST(SdkTextTest, ParseDecimalTakesOnlyPlainDecimalNumbers) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"5", true, 5},
      {"007", true, 7},
      {"9999999999999999999", true, 9999999999999999999ull},
      {"", false, 0},
      {"-1", false, 0},
      {"+5", false, 0},
      {"1,200", false, 0},
      {",", false, 0},
      {"five", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
      {"00000000000000000005", false, 0},  // 20 digits
      {"18446744073709551616", false, 0},
  };
  for (const auto& c : cases) {
    // v starts at a sentinel and is checked only on success, so what a failed parse leaves in it
    // is not pinned down.
    uint64_t v = 12345;
    EXPECT_EQ(ParseDecimal(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// EncodePath adds a leading slash, keeps slashes and percent-encodes other reserved bytes in
// uppercase hex. A segment that is exactly "." or ".." is escaped in full so it cannot act as a
// dot segment, while dots inside longer segments stay. A backslash becomes %5C and is no
// separator, so the key ..\x is one ordinary segment.
TEST(RequestTargetTest, EncodePathKeepsSlashesAndEscapesDotSegments) {
  struct Case {
    const char* key;
    const char* path;
  } cases[] = {
      {"", "/"},
      {"a/b.txt", "/a/b.txt"},
      {"a b?c#d%e/\xC3\xA9", "/a%20b%3Fc%23d%25e/%C3%A9"},
      {"..", "/%2E%2E"},
      {".", "/%2E"},
      {"../x", "/%2E%2E/x"},
      {"a/../../b", "/a/%2E%2E/%2E%2E/b"},
      {"./a/.", "/%2E/a/%2E"},
      {"a/", "/a/"},
      {"a//b", "/a//b"},
      {"...", "/..."},
      {"a..b/.x/x.", "/a..b/.x/x."},
      {"..\\x", "/..%5Cx"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodePath(c.key), c.path) << c.key;
  // An empty list gives no '?', and a parameter with an empty value is written without '='.
  EXPECT_EQ(EncodeQuery({}), "");
  EXPECT_EQ(EncodeQuery({{"versionId", "a b"}, {"x-cos-traffic-limit", ""}}),
            "?versionId=a%20b&x-cos-traffic-limit");
}

// Without a port the host gets 80, and a bracketed IPv6 host loses its brackets. The port must be
// plain digits from 1 to 65535, and an unbracketed host with more than one colon is refused.
TEST(RequestTargetTest, SplitHostPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"example.com", true, "example.com", 80},
      {"127.0.0.1:9000", true, "127.0.0.1", 9000},
      {"[::1]:8080", true, "::1", 8080},
      {"[::1]", true, "::1", 80},
      {"h:65535", true, "h", 65535},
      {"", false, "", 0},
      {":80", false, "", 0},
      {"h:", false, "", 0},
      {"h:0", false, "", 0},
      {"h:65536", false, "", 0},
      {"h:notaport", false, "", 0},
      {"h:+80", false, "", 0},
      {"a:b:c", false, "", 0},
      {"[::1", false, "", 0},
      {"[::1]x", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(SplitHostPort(c.text, &host, &port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

// LocalKeyProblem returns an empty string for a key that stays below the current folder and a
// non-empty description otherwise. Dot-dot segments are found with either slash as the separator;
// rooted, UNC and drive-letter keys are refused even without dot-dot, while dots inside a name and
// single-dot segments pass.
TEST(RequestTargetTest, KeysThatCannotNameALocalFileBelowTheCurrentFolder) {
  for (const char* key : {"a.txt", "dir/a.txt", "a..b", "...", "./a", "a/./b", "dir\\a", ".a/..b"})
    EXPECT_EQ(LocalKeyProblem(key), "") << key;
  for (const char* key : {"..", "../x", "a/../../b", "a/..", "..\\x", "a\\..\\b", "a/..\\b",
                          "/abs", "\\abs", "\\\\server\\share\\x", "C:x", "c:/x", "Z:\\x"})
    EXPECT_NE(LocalKeyProblem(key), "") << key;
}

// Only HTTP/1.0 and HTTP/1.1 in upper case are taken, followed by one space, exactly three digits
// from 100 to 599, and a space before the reason; the reason may be empty, but the space before it
// may not be left out.
TEST(HttpAnswerTest, StatusLines) {
  struct Case {
    const char* line;
    int status;  // -1: refused
    const char* reason;
    bool http_1_0 = false;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200, "OK"},
      {"HTTP/1.0 404 Not Found", 404, "Not Found", true},
      {"HTTP/1.1 204 ", 204, ""},
      {"HTTP/1.1 100 Continue", 100, "Continue"},
      {"HTTP/1.1 599 x", 599, "x"},
      {"XYZ 204 whatever", -1, ""},
      {"HTTP/1.1 200", -1, ""},
      {"HTTP/2 200 OK", -1, ""},
      {"HTTP/1.2 200 OK", -1, ""},
      {"http/1.1 200 OK", -1, ""},
      {"HTTP/1.1 099 Low", -1, ""},
      {"HTTP/1.1 600 High", -1, ""},
      {"HTTP/1.1 20 OK", -1, ""},
      {"HTTP/1.1 2000 OK", -1, ""},
      {"HTTP/1.1  200 OK", -1, ""},
      {"HTTP/1.1 2a0 OK", -1, ""},
      {"", -1, ""},
  };
  for (const auto& c : cases) {
    int status = 0;
    std::string reason;
    // Starts as the opposite of the expected flag, so the test notices if the parser leaves it
    // unwritten.
    bool http_1_0 = !c.http_1_0;
    const bool ok = ParseStatusLine(c.line, &status, &reason, &http_1_0);
    EXPECT_EQ(ok, c.status != -1) << c.line;
    if (ok) {
      EXPECT_EQ(status, c.status) << c.line;
      EXPECT_EQ(reason, c.reason) << c.line;
      EXPECT_EQ(http_1_0, c.http_1_0) << c.line;
    }
  }
}

TEST(HttpAnswerTest, HeaderLines) {
  std::string name, value;
  // The value loses blanks and tabs on both sides; the name must be a token followed directly by
  // the colon.
  ASSERT_TRUE(ParseHeaderLine("Content-Length:  5 \t", &name, &value));
  EXPECT_EQ(name, "Content-Length");
  EXPECT_EQ(value, "5");
  ASSERT_TRUE(ParseHeaderLine("x-cos-meta-a:", &name, &value));
  EXPECT_EQ(value, "");
  // Only the first colon splits the name from the value.
  ASSERT_TRUE(ParseHeaderLine("ETag: \"a:b\"", &name, &value));
  EXPECT_EQ(value, "\"a:b\"");
  // Refused here: no colon, an empty name, a blank before the colon, and a blank or parenthesis
  // inside the name.
  for (const char* bad : {"no colon", ": value", "Content-Length : 5", "Bad Name: x", "(x): y"})
    EXPECT_FALSE(ParseHeaderLine(bad, &name, &value)) << bad;

  // obs-fold: each continuation joins the last value with one space.
  HeaderFields h;
  // A continuation with no field before it is refused.
  EXPECT_FALSE(h.ContinueLast(" nothing to continue"));
  h.Add("X-A", "a");
  EXPECT_TRUE(h.ContinueLast("  folded \t"));
  EXPECT_TRUE(h.ContinueLast("\tagain"));
  // Continuing an empty value adds no leading space, so Content-Length ends as "5".
  h.Add("Content-Length", "");
  EXPECT_TRUE(h.ContinueLast(" 5"));
  EXPECT_EQ(h.Get("X-A"), "a folded again");
  EXPECT_EQ(h.Get("Content-Length"), "5");
}

// ParseFraming returns an empty string on success and a description otherwise. No length header
// means the body runs until close, and repeated equal lengths count as one. Differing lengths, a
// list, anything but plain decimal, and a length together with chunked are refused.
// Transfer-Encoding must be a single chunked, matched in any case, and is refused under HTTP/1.0.
TEST(HttpAnswerTest, Framing) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    bool ok;
    BodyFraming::Kind kind;
    uint64_t length;
    bool http_1_0 = false;
  } cases[] = {
      {{}, true, BodyFraming::kUntilClose, 0},
      {{{"Content-Length", "0"}}, true, BodyFraming::kLength, 0},
      {{{"content-length", "1200"}}, true, BodyFraming::kLength, 1200},
      {{{"Content-Length", "5"}, {"Content-Length", "5"}}, true, BodyFraming::kLength, 5},
      {{{"Transfer-Encoding", "chunked"}}, true, BodyFraming::kChunked, 0},
      {{{"transfer-encoding", "Chunked"}}, true, BodyFraming::kChunked, 0},
      {{{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, false, {}, 0},
      {{{"Content-Length", "5"}, {"Content-Length", "6"}}, false, {}, 0},
      {{{"Content-Length", "5, 5"}}, false, {}, 0},
      {{{"Content-Length", "1,200"}}, false, {}, 0},
      {{{"Content-Length", ","}}, false, {}, 0},
      {{{"Content-Length", "-1"}}, false, {}, 0},
      {{{"Content-Length", "five"}}, false, {}, 0},
      {{{"Content-Length", ""}}, false, {}, 0},
      {{{"Content-Length", "123456789012345678901"}}, false, {}, 0},
      {{{"Transfer-Encoding", "gzip"}}, false, {}, 0},
      {{{"Transfer-Encoding", "gzip, chunked"}}, false, {}, 0},
      {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, false, {}, 0},
      // HTTP/1.0 has no transfer codings at all.
      {{{"Transfer-Encoding", "chunked"}}, false, {}, 0, true},
      {{{"Content-Length", "5"}}, true, BodyFraming::kLength, 5, true},
      {{}, true, BodyFraming::kUntilClose, 0, true},
  };
  for (const auto& c : cases) {
    HeaderFields h;
    std::string shown;
    for (const auto& kv : c.headers) {
      h.Add(kv.first, kv.second);
      // shown collects the case's headers into a readable line for failure messages.
      shown += kv.first + ": " + kv.second + "; ";
    }
    BodyFraming f;
    if (c.http_1_0) shown += "HTTP/1.0";
    const std::string problem = ParseFraming(h, c.http_1_0, &f);
    EXPECT_EQ(problem.empty(), c.ok) << shown << problem;
    if (c.ok) {
      EXPECT_EQ(f.kind, c.kind) << shown;
      EXPECT_EQ(f.length, c.length) << shown;
    }
  }
}

// Every body is fed whole and byte by byte: the decoder keeps its place
// across any split.
TEST(HttpAnswerTest, ChunkedDecoder) {
  // Decode turns chunked framing into data in place: the data is moved to the front of the buffer,
  // and n tells how many bytes of it are valid. Sizes are hex with any leading zeros, extensions
  // after ';' and blanks are skipped, trailer fields may fold, a bare LF ends a line, and bytes
  // after the end are ignored. A size overflowing 64 bits, missing CRLF after the data, or a
  // control byte in an extension is malformed; forbidden is set only for junk after a size or a
  // bad trailer line.
  struct Case {
    std::string body;
    bool ok;        // no malformed framing seen
    bool done;      // last chunk and trailer end seen
    std::string data;
    bool forbidden = false;  // the data could be delimited, the grammar is broken
  } cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", true, true, "hello"},
      {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true, true, "hello world"},
      {"0\r\n\r\n", true, true, ""},
      {"A\r\n0123456789\r\n0\r\n\r\n", true, true, "0123456789"},
      {"000005\r\nhello\r\n0000\r\n\r\n", true, true, "hello"},
      {"5;name=value;x\r\nhello\r\n0;last\r\n\r\n", true, true, "hello"},
      {"5 ; ext\r\nhello\r\n0\r\n\r\n", true, true, "hello"},
      {"5 \t\r\nhello\r\n0\t;x\r\n\r\n", true, true, "hello"},
      {"5\r\nhello\r\n0\r\nX: a\tb\r\n folded\r\n\r\n", true, true, "hello"},
      {"5\r\nhello\r\n0\r\nX-Empty:\r\n\r\n", true, true, "hello"},
      {"5\r\nhello\r\n0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n", true, true, "hello"},
      {"5\nhello\n0\n\n", true, true, "hello"},
      {"5\r\nhello\r\n0\r\n\r\nafter the end", true, true, "hello"},
      // Cut short: never done.
      {"5\r\nhello\r\n", true, false, "hello"},
      {"10\r\nhello", true, false, "hello"},
      {"5\r\nhello\r\n0\r\n", true, false, "hello"},
      {"5\r\nhello\r\n0\r\nX: 1\r\n", true, false, "hello"},
      {"", true, false, ""},
      // Malformed.
      {"zz\r\nhello\r\n0\r\n\r\n", false, false, ""},
      {"\r\nhello\r\n", false, false, ""},
      {"-5\r\nhello\r\n", false, false, ""},
      {"0x5\r\nhello\r\n", false, false, ""},
      {"10000000000000000\r\n", false, false, ""},  // 2^64
      {"1ffffffffffffffff\r\n", false, false, ""},
      {"5\r\nhelloXX0\r\n\r\n", false, false, "hello"},
      {"5\rhello", false, false, ""},
      {"5;a\x01\r\nhello", false, false, ""},
      {"5\r\nhello\r\n0\r\n\rX", false, false, "hello"},
      // Only blanks and extensions after a size; only fields in the trailer.
      {"5 junk\r\nhello\r\n0\r\n\r\n", false, false, "", true},
      {"5 5\r\nhello\r\n0\r\n\r\n", false, false, "", true},
      {"5\r\nhello\r\n0 x\r\n\r\n", false, false, "hello", true},
      {"5\r\nhello\r\n0\r\nno colon\r\n\r\n", false, false, "hello", true},
      {"5\r\nhello\r\n0\r\n: value\r\n\r\n", false, false, "hello", true},
      {"5\r\nhello\r\n0\r\nBad Name: v\r\n\r\n", false, false, "hello", true},
      {"5\r\nhello\r\n0\r\nX: a\x01\r\n\r\n", false, false, "hello", true},
      {"5\r\nhello\r\n0\r\nX: a\x7f\r\n\r\n", false, false, "hello", true},
      {"5\r\nhello\r\n0\r\n folded\r\n\r\n", false, false, "hello", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    {
      ChunkedDecoder d;
      std::string buf = c.body;
      size_t n = 0;
      const bool ok = d.Decode(&buf[0], buf.size(), &n);
      EXPECT_EQ(ok, c.ok) << d.error();
      EXPECT_EQ(d.done(), c.done);
      EXPECT_EQ(d.forbidden(), c.forbidden) << d.error();
      if (ok) {
        EXPECT_EQ(buf.substr(0, n), c.data);
      } else {
        // A refusal always comes with an error text.
        EXPECT_FALSE(d.error().empty());
      }
    }
    ChunkedDecoder d;
    std::string data;
    bool ok = true;
    for (char ch : c.body) {
      size_t n = 0;
      // With one byte of input, n is 0 for a framing byte and 1 for a data byte, which Decode
      // leaves in ch to be appended.
      ok = d.Decode(&ch, 1, &n);
      if (!ok) break;
      data.append(&ch, n);
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(d.done(), c.done);
    if (c.ok) {
      EXPECT_EQ(data, c.data);
    }
  }
}

// ParseErrorBody returns "" after reading an Error root, with or without a namespace prefix, and
// fills Code, Message, Resource, RequestId and TraceId only from direct children, the first of
// each name winning, with the text of nested elements joined. Entities, character references and
// CDATA are decoded; a BOM and comments are skipped. Broken XML, a second root, text before the
// root, a null reference or an unquoted attribute is invalid; another root name or a DOCTYPE is
// not understood; on any problem the fields stay empty.
TEST(HttpAnswerTest, ErrorBodies) {
  struct Case {
    std::string body;
    std::string problem;  // "" when read
    ErrorFields fields;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>NoSuchKey</Code>"
       "<Message>The key does not exist.</Message><Resource>/b/k</Resource>"
       "<RequestId>r1</RequestId><TraceId>t1</TraceId></Error>",
       "", {"NoSuchKey", "The key does not exist.", "/b/k", "r1", "t1"}},
      {"<Error><Code>AccessDenied</Code></Error>", "", {"AccessDenied", "", "", "", ""}},
      {"\xEF\xBB\xBF<!-- note --><Error xmlns=\"http://x\" a='1'>\n  <Code>A&amp;B &lt;&#67;&#x44;&gt;</Code>\n"
       "  <Message><![CDATA[<raw> & text]]></Message><Resource/><Extra><Code>inner</Code></Extra>"
       "</Error>\n",
       "", {"A&B <CD>", "<raw> & text", "", "", ""}},
      {"<s3:Error><s3:Code>X</s3:Code><Code>second</Code></s3:Error>", "", {"X", "", "", "", ""}},
      {"<Error><Message>a <b>bold</b> word</Message></Error>", "", {"", "a bold word", "", "", ""}},
      {"<html><body>Erreur &eacute;trange<br></body></html>", "error body is not valid XML", {}},
      {"<Error><Code>X</Code>", "error body is not valid XML", {}},
      {"<Error><Code>X</Message></Error>", "error body is not valid XML", {}},
      {"<Error></Error><Error></Error>", "error body is not valid XML", {}},
      {"text <Error/>", "error body is not valid XML", {}},
      {"<Error><Code>&#0;</Code></Error>", "error body is not valid XML", {}},
      {"<Error a=1></Error>", "error body is not valid XML", {}},
      {"<Result><Code>X</Code></Result>", "error body not understood", {}},
      {"<!DOCTYPE e [<!ENTITY a \"aaaa\">]><Error><Code>&a;</Code></Error>",
       "error body not understood", {}},
      {std::string("<Error>") + [] {
         // 20000 unclosed elements trip the depth limit, which is reported instead of the missing
         // close tags.
         std::string deep;
         for (int i = 0; i < 20000; ++i) deep += "<a>";
         return deep;
       }(),
       "error body nested too deeply", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 100));
    ErrorFields f;
    EXPECT_EQ(ParseErrorBody(c.body, &f), c.problem);
    EXPECT_EQ(f.code, c.fields.code);
    EXPECT_EQ(f.message, c.fields.message);
    EXPECT_EQ(f.resource, c.fields.resource);
    EXPECT_EQ(f.request_id, c.fields.request_id);
    EXPECT_EQ(f.trace_id, c.fields.trace_id);
  }
}

// Each field of the result passes through SingleLine, and x-cos-request-id from the headers wins
// over the body's RequestId.
TEST(HttpAnswerTest, ErrorAnswerResultIsSingleLineAndPrefersHeaderIds) {
  HeaderFields h;
  h.Add("x-cos-request-id", "header\x1bid");
  const StorageResult r = ErrorAnswerResult(
      404, "Not\tFound",
      h,
      "<Error><Code>NoSuchKey\r\nHttpStatus=200</Code><Message>one\ntwo</Message>"
      "<Resource>/r\x7f</Resource><RequestId>body-id</RequestId><TraceId>t\r\n</TraceId></Error>");
  EXPECT_FALSE(r.IsSucc());
  EXPECT_EQ(r.GetHttpStatus(), 404);
  EXPECT_EQ(r.GetErrorCode(), "NoSuchKey  HttpStatus=200");
  EXPECT_EQ(r.GetErrorMsg(), "one two");
  EXPECT_EQ(r.GetResourceAddr(), "/r ");
  EXPECT_EQ(r.GetXCosRequestId(), "header id");
  EXPECT_EQ(r.GetXCosTraceId(), "t  ");

  // No usable body: a message of the SDK's own with the status and reason.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"", "HTTP 500 Bad\r\nLine, no error body"},
      {"<html>", "HTTP 500 Bad\r\nLine, error body is not valid XML"},
      {"<Error><Code>X</Code></Error>", "HTTP 500 Bad\r\nLine"},
  };
  // Without a usable body, the message is "HTTP", the status and the reason, followed by the parse
  // problem, or by "no error body" when the body is empty; a body that parses but has no Message
  // gives the status part alone.
  for (const auto& c : cases) {
    const StorageResult e = ErrorAnswerResult(500, "Bad\r\nLine", HeaderFields(), c.body);
    EXPECT_EQ(e.GetHttpStatus(), 500);
    // The reason's CR LF goes through SingleLine like everything else, so the message holds no
    // control byte.
    EXPECT_EQ(e.GetErrorMsg(), SingleLine(c.message)) << c.body;
    EXPECT_FALSE(HasControlCharacter(e.GetErrorMsg()));
  }
}

// An ETag gives an MD5 only when it is 32 hex digits, optionally inside plain double quotes, and
// upper case is lowered; empty, multipart-suffixed, non-hex and weak ETags give "".
TEST(HttpAnswerTest, Md5OfEtag) {
  EXPECT_EQ(Md5OfEtag("\"0123456789ABCDEF0123456789abcdef\""), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Md5OfEtag("0123456789abcdef0123456789abcdef"), "0123456789abcdef0123456789abcdef");
  for (const char* other : {"", "\"\"", "\"0123456789abcdef0123456789abcdef-2\"",
                            "\"0123456789abcdef0123456789abcdeg\"", "W/\"0123456789abcdef0123456789abcdef\""})
    EXPECT_EQ(Md5OfEtag(other), "") << other;
}

// TempNameFor keeps the target's folder, meaning everything up to the last backslash, slash or
// colon, and adds a short name of its own that changes with the second argument.
TEST(LocalFileTest, TemporaryNameIsShortAndInTheTargetsFolder) {
  struct Case {
    std::wstring target;
    std::wstring folder;
  } cases[] = {
      {L"C:\\dir\\" + std::wstring(250, L'n'), L"C:\\dir\\"},
      {L"rel/dir/file.bin", L"rel/dir/"},
      {L"file.bin", L""},
      {L"C:file.bin", L"C:"},
      {L"\\\\server\\share\\f", L"\\\\server\\share\\"},
  };
  for (const auto& c : cases) {
    const std::wstring a = DownloadFile::TempNameFor(c.target, 1);
    const std::wstring b = DownloadFile::TempNameFor(c.target, 2);
    EXPECT_NE(a, b);
    // ASSERT ends the case here, because the substr below relies on the folder prefix matching.
    ASSERT_EQ(a.compare(0, c.folder.size(), c.folder), 0);
    const std::wstring name = a.substr(c.folder.size());
    // The 250-character file name shows that the temporary name does not grow with the target's
    // name.
    EXPECT_LT(name.size(), 20u);
    EXPECT_EQ(name.find_first_of(L"\\/:"), std::wstring::npos);
  }
}

}  // namespace
