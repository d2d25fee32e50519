#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cos_config.h"
#include "cos_sysconfig.h"
#include "fault_server.h"
#include "object_storage_client.h"
#include "storage_api.h"
#include "storage_errors.h"
#include "test_support.h"
#include "velmora_settings.h"

namespace {

using namespace cos_sdk::error_code;
using storage_test::FaultServer;
using storage_test::FileIn;
using storage_test::Names;
using storage_test::TempDir;

// FailureLines matches these position by position against the last seven output lines, so across
// the tests index 1 is always HttpStatus and index 2 is ErrorCode.
const char* const kFailureLabels[] = {"ErrorInfo=",     "HttpStatus=",    "ErrorCode=",
                                      "ErrorMsg=",      "ResourceAddr=", "XCosRequestId=",
                                      "XCosTraceId="};

// GetModuleFileNameW returns the number of characters it copied, and that count builds the
// wstring, so the result does not depend on finding a terminator.
std::filesystem::path ExeFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return std::filesystem::path(std::wstring(buf, n)).parent_path();
}

// Only quote and backslash get a backslash in front; for input a"b the result is "a\"b", with the
// outer quotes added.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// getline splits on '\n' only; the trailing '\r' is dropped so CRLF output compares equal to LF
// output, and text ending in a newline gives no empty last entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// compare stops at the end of s, so an s shorter than prefix simply compares unequal.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The seven failure lines at the end of `output`, without their labels;
// empty when they are not there exactly.
std::vector<std::string> FailureLines(const std::string& output) {
  // Fewer than seven lines, or any line out of label order, gives an empty vector, so a size of 7
  // proves every label is present in order; a last line "XCosTraceId=abc" yields "abc" as element
  // 6.
  std::vector<std::string> lines = Lines(output);
  if (lines.size() < 7) return {};
  std::vector<std::string> values;
  for (size_t i = 0; i < 7; ++i) {
    const std::string& line = lines[lines.size() - 7 + i];
    if (!StartsWith(line, kFailureLabels[i])) return {};
    values.push_back(line.substr(strlen(kFailureLabels[i])));
  }
  return values;
}

// This is looser than FailureLines: any label at the start of any line counts, so success paths
// can assert that no failure text was printed at all.
bool HasFailureLine(const std::string& output) {
  for (const auto& line : Lines(output))
    for (const char* label : kFailureLabels)
      if (StartsWith(line, label)) return true;
  return false;
}

class ObjectStorageClientTest : public ::testing::Test {
 protected:
  // A port of 0 means no object server was found; UseServer turns that into a fatal assertion.
  void SetUp() override {
    account_ = storage_test::LoadAccount();
    server_port_ = storage_test::ObjectServerPort();
  }

  // The configuration file that every client of this program reads.
  void WriteConfig(const std::string& dest, const std::string& secret_key = "") {
    // create_directories does nothing if the folder already exists; each test rewrites the file,
    // so one test's destination or secret does not carry into the next.
    const std::filesystem::path folder = ExeFolder() / "data" / "flutter_assets" / "assets" / "file";
    std::filesystem::create_directories(folder);
    // An empty secret_key means the account's real key; only WrongSecretPrintsTheSevenLines passes
    // another value.
    const std::string json =
        "{\n  \"SecretId\": " + JsonString(account_.secret_id) + ",\n  \"SecretKey\": " +
        JsonString(secret_key.empty() ? account_.secret_key : secret_key) +
        ",\n  \"Region\": " + JsonString(account_.region) + ",\n  \"DestDomain\": " +
        JsonString(dest) +
        ",\n  \"ConnectTimeoutInms\": 3000,\n  \"ReceiveTimeoutInms\": 1500,\n"
        "  \"LogoutType\": 0,\n  \"LogLevel\": 4\n}\n";
    // A fatal assertion inside a helper only returns from the helper, and the calling test keeps
    // running after a failed write.
    ASSERT_TRUE(storage_test::WriteFile((folder / "cos_config.json").u8string(), json));
  }

  void UseServer() {
    ASSERT_NE(server_port_, 0) << "the object server is not running: run through ctest";
    WriteConfig("127.0.0.1:" + std::to_string(server_port_));
  }

  // Runs `op` with standard output captured and returns what it printed.
  static std::string Captured(const std::function<void()>& op) {
    // Flushing before the capture keeps earlier buffered text out of it, and flushing after op
    // makes sure everything op printed is inside it.
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    op();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  std::string ExpectedUrl(const std::string& key) const {
    return "https://" + std::string(VELMORA_BUCKET_NAME) + ".cos." + account_.region + "." +
           VELMORA_SERVICE_DOMAIN + "/" + key;
  }

  storage_test::TestAccount account_;
  int server_port_ = 0;
};

TEST_F(ObjectStorageClientTest, NonAsciiKeyAndPathRoundTrip) {
  UseServer();
  TempDir dir;
  const std::string src = FileIn(dir, u8"\u4e0a\u4f20 \u00e9t\u00e9.bin");
  const std::string dst = FileIn(dir, u8"\u4e0b\u8f7d r\u00e9sultat.bin");
  // The content is 1048581 bytes, one MiB plus five, and both file names and the key hold
  // non-ASCII text.
  const std::string content = storage_test::RandomBytes(1024 * 1024 + 5, 11);
  ASSERT_TRUE(storage_test::WriteFile(src, content));
  const std::string key = u8"photos/\u665a\u971e 2026.jpg";

  std::string url;
  std::string out = Captured([&] { url = ObjectStorageClient().Upload(src, key); });
  EXPECT_EQ(url, ExpectedUrl(key));
  EXPECT_FALSE(HasFailureLine(out)) << out;

  bool ok = false;
  out = Captured([&] { ok = ObjectStorageClient().Download(dst, key); });
  EXPECT_TRUE(ok) << out;
  EXPECT_FALSE(HasFailureLine(out)) << out;
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(dst, &back));
  // A plain == keeps a megabyte of binary out of the failure message.
  EXPECT_TRUE(back == content);

  out = Captured([&] { ok = ObjectStorageClient().Delete(key); });
  EXPECT_TRUE(ok) << out;
  EXPECT_FALSE(HasFailureLine(out)) << out;
}

TEST_F(ObjectStorageClientTest, SpecialKeysKeepTheirNames) {
  UseServer();
  // Only the leading-slash key differs from its fetch name; the other keys carry spaces, ?, =, #
  // and % and must be stored exactly as given.
  struct Case {
    std::string key;      // given to the client
    std::string fetch;    // name the object is stored under, fetched directly
  } cases[] = {
      {"special/with spaces.txt", "special/with spaces.txt"},
      {"special/what?is=this", "special/what?is=this"},
      {"special/hash#tag", "special/hash#tag"},
      {"special/100%25%", "special/100%25%"},
      {"/special/leading", "special/leading"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The same src and dst names are reused on each pass, and every pass overwrites them.
    const std::string src = FileIn(dir, "src");
    ASSERT_TRUE(storage_test::WriteFile(src, "body of " + c.key));
    std::string url = ObjectStorageClient().Upload(src, c.key);
    // The key goes into the URL exactly as given, so "/special/leading" gives ".../" followed by
    // "/special/leading", a double slash.
    EXPECT_EQ(url, ExpectedUrl(c.key));  // the key unchanged, unescaped
    const std::string dst = FileIn(dir, "dst");
    // The download key gets a leading "/" while Delete uses the bare name, so both spellings must
    // reach the same object.
    ASSERT_TRUE(ObjectStorageClient().Download(dst, "/" + c.fetch));
    std::string back;
    ASSERT_TRUE(storage_test::ReadFile(dst, &back));
    EXPECT_EQ(back, "body of " + c.key);
    EXPECT_TRUE(ObjectStorageClient().Delete(c.fetch));
    // The follow-up download must fail, which shows the object is really gone rather than Delete
    // just returning true.
    EXPECT_FALSE(ObjectStorageClient().Download(FileIn(dir, "gone"), c.fetch));
  }
}

TEST_F(ObjectStorageClientTest, UploadIsStoredAsStandardIa) {
  UseServer();
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "f"), "ia"));
  ASSERT_FALSE(ObjectStorageClient().Upload(FileIn(dir, "f"), "class/ia").empty());
  // The object is read back through the lower-level StorageApi so that its response headers can be
  // checked.
  cos_sdk::CosConfig config;
  config.SetAccessKey(account_.secret_id);
  config.SetSecretKey(account_.secret_key);
  config.SetRegion(account_.region);
  config.SetDestDomain("127.0.0.1:" + std::to_string(server_port_));
  cos_sdk::StorageApi api(config);
  cos_sdk::GetObjectByFileReq req(account_.bucket, "class/ia", FileIn(dir, "back"));
  req.SetWideCharPath();
  cos_sdk::GetObjectByFileResp resp;
  ASSERT_TRUE(api.GetObject(req, &resp).IsSucc());
  EXPECT_EQ(resp.GetHeader("x-cos-storage-class"), "STANDARD_IA");
  EXPECT_TRUE(ObjectStorageClient().Delete("class/ia"));
}

TEST_F(ObjectStorageClientTest, WrongSecretPrintsTheSevenLines) {
  // UseServer is not called here, because the config needs a bad secret instead of the account's
  // own.
  ASSERT_NE(server_port_, 0);
  WriteConfig("127.0.0.1:" + std::to_string(server_port_), "wrong-secret-key");
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "f"), "x"));
  std::string url = "unset";
  std::string out = Captured([&] { url = ObjectStorageClient().Upload(FileIn(dir, "f"), "k"); });
  EXPECT_EQ(url, "");
  std::vector<std::string> v = FailureLines(out);
  ASSERT_EQ(v.size(), 7u) << out;
  EXPECT_FALSE(v[0].empty());
  EXPECT_EQ(v[1], "403");
  EXPECT_EQ(v[2], "SignatureDoesNotMatch");
  // ErrorInfo carries the same text as ErrorMsg in this case; ResourceAddr, element 4, is not
  // checked.
  EXPECT_EQ(v[3], v[0]);
  EXPECT_FALSE(v[5].empty());
  EXPECT_FALSE(v[6].empty());
  // The bad secret must not appear anywhere in the printed output.
  EXPECT_EQ(out.find("wrong-secret-key"), std::string::npos);
}

TEST_F(ObjectStorageClientTest, MissingObjectLeavesFileIntact) {
  UseServer();
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "keep"), "precious"));
  bool ok = true;
  // Downloading a missing key onto an existing file must leave "precious" in place and add no
  // other file to the folder.
  std::string out = Captured([&] { ok = ObjectStorageClient().Download(FileIn(dir, "keep"), "no/such"); });
  EXPECT_FALSE(ok);
  std::vector<std::string> v = FailureLines(out);
  ASSERT_EQ(v.size(), 7u) << out;
  EXPECT_EQ(v[1], "404");
  EXPECT_EQ(v[2], "NoSuchKey");
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "keep"), &back));
  EXPECT_EQ(back, "precious");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"keep"});
}

// Failures found before any request: HTTP status -1.
TEST_F(ObjectStorageClientTest, LocalFailures) {
  UseServer();
  TempDir dir;
  struct Case {
    const char* name;
    std::function<bool()> op;
  } cases[] = {
      {"missing local file", [&] { return !ObjectStorageClient().Upload(FileIn(dir, "none"), "k").empty(); }},
      {"missing folder", [&] { return ObjectStorageClient().Download(FileIn(dir, "no\\x"), "k"); }},
      {"empty key download", [&] { return ObjectStorageClient().Download(FileIn(dir, "x"), ""); }},
      {"slash key delete", [&] { return ObjectStorageClient().Delete("/"); }},
      {"empty key delete", [&] { return ObjectStorageClient().Delete(""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    std::string out = Captured([&] { ok = c.op(); });
    EXPECT_FALSE(ok);
    std::vector<std::string> v = FailureLines(out);
    ASSERT_EQ(v.size(), 7u) << out;
    EXPECT_EQ(v[1], "-1");
    EXPECT_FALSE(v[0].empty());
  }
  // No case, not even the one aimed at the missing folder "no\x", may leave anything behind in
  // dir.
  EXPECT_TRUE(Names(dir).empty());
}

TEST_F(ObjectStorageClientTest, NothingListening) {
  // No listener on the port means the request fails without an HTTP status, which is reported as
  // -1.
  WriteConfig("127.0.0.1:" + std::to_string(storage_test::UnusedPort()));
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "f"), "data"));
  std::string url = "unset";
  std::string out = Captured([&] { url = ObjectStorageClient().Upload(FileIn(dir, "f"), "k"); });
  EXPECT_EQ(url, "");
  std::vector<std::string> v = FailureLines(out);
  ASSERT_EQ(v.size(), 7u) << out;
  EXPECT_EQ(v[1], "-1");
  // "f" exists locally, so this download must fail and still leave its "data" bytes unchanged.
  EXPECT_FALSE(ObjectStorageClient().Download(FileIn(dir, "f"), "k"));
  EXPECT_FALSE(ObjectStorageClient().Delete("k"));
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "f"), &back));
  EXPECT_EQ(back, "data");
}

// The rows with status "200" fail after the server answered; kWrongEtag is tried on an upload, the
// other modes on downloads. Each pass gets a new server, config and folder.
TEST_F(ObjectStorageClientTest, TransferFaultsFailAndKeepFile) {
  struct Case {
    FaultServer::Mode mode;
    bool upload;
    const char* status;
    const char* code;
  } cases[] = {
      {FaultServer::Mode::kStall, false, "-1", kNetworkError},
      {FaultServer::Mode::kShortBody, false, "200", kIncompleteBody},
      {FaultServer::Mode::kReset, false, "-1", kNetworkError},
      {FaultServer::Mode::kWrongEtag, true, "200", kETagMismatch},
  };
  for (const auto& c : cases) {
    // The mode is cast to int so the trace shows a number.
    SCOPED_TRACE(static_cast<int>(c.mode));
    FaultServer server(c.mode);
    WriteConfig("127.0.0.1:" + std::to_string(server.port()));
    TempDir dir;
    ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "keep"), "old bytes"));
    bool ok = true;
    std::string out = Captured([&] {
      ok = c.upload ? !ObjectStorageClient().Upload(FileIn(dir, "keep"), "k").empty()
                    : ObjectStorageClient().Download(FileIn(dir, "keep"), "k");
    });
    EXPECT_FALSE(ok);
    std::vector<std::string> v = FailureLines(out);
    ASSERT_EQ(v.size(), 7u) << out;
    EXPECT_EQ(v[1], c.status);
    EXPECT_EQ(v[2], c.code);
    std::string back;
    ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "keep"), &back));
    EXPECT_EQ(back, "old bytes");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"keep"});
  }
}

// Server text with line breaks cannot forge a line: the seven lines stay
// seven, each value on its own line.
TEST_F(ObjectStorageClientTest, ServerTextStaysOnTheSevenLines) {
  // The status line, a header and this body carry CR, LF, a bare CR and control bytes; as the
  // expected lines show, each of these becomes one space, so "id\x01one" turns into "id one".
  const std::string body =
      "<Error><Code>NoSuchKey\r\nHttpStatus=200</Code><Message>gone\nErrorCode=None</Message>"
      "<Resource>/r\r\n</Resource><TraceId>t\x1b[2J</TraceId></Error>";
  // The reply is built as raw text, so its status line and headers can hold characters a normal
  // server would not send.
  FaultServer server("HTTP/1.1 404 Not\rFound\r\nx-cos-request-id: id\x01one\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
  WriteConfig(server.Address());
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "keep"), "old bytes"));
  bool ok = true;
  std::string out = Captured([&] { ok = ObjectStorageClient().Download(FileIn(dir, "keep"), "k"); });
  EXPECT_FALSE(ok);
  // Only the text after the last "keepintvl:5\n", 12 characters long, is compared, so the exact
  // seven-line vector can be checked.
  std::vector<std::string> lines = Lines(out.substr(out.rfind("keepintvl:5\n") + 12));
  // The "HttpStatus=200" placed inside Code stays on the ErrorCode line, and the real status line
  // still reads 404.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ErrorInfo=gone ErrorCode=None", "HttpStatus=404",
                       "ErrorCode=NoSuchKey  HttpStatus=200", "ErrorMsg=gone ErrorCode=None",
                       "ResourceAddr=/r  ", "XCosRequestId=id one", "XCosTraceId=t [2J"}))
      << out;
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "keep"), &back));
  EXPECT_EQ(back, "old bytes");
}

}  // namespace
