// Upload, download and delete through the client: the access URL, silence on
// success, and the seven failure lines, against a loopback server of the test
// and against a port where nothing listens.
#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client_test_support.h"
#include "cos_sysconfig.h"
#include "fake_object_server.h"
#include "object_storage_client.h"
#include "temp_dir.h"
#include "velmora_settings.h"

namespace {

using velmora_test::AfterPrintOut;
using velmora_test::Capture;
using velmora_test::Captured;
using velmora_test::ConfigBesideExecutable;
using velmora_test::Lines;
using velmora_test::ReadBytes;

// Both values are searched for in stdout and test.log to prove that neither credential is ever
// printed or logged.
const std::string kSecretId = "AKIDclienttestsecretid";
const std::string kSecretKey = "clienttestsecretkeyvalue";

// The region is padded with spaces while AccessUrl uses "ap-test", so the URL checks expect the
// client to trim it. The test that reads test.log swaps LogoutType 0 for 1 in this text.
std::string ConfigFor(const std::string& dest_domain) {
  return "{\"SecretId\":\"" + kSecretId + "\",\"SecretKey\":\"" + kSecretKey +
         "\",\"Region\":\" ap-test \",\"DestDomain\":\"" + dest_domain +
         "\",\"LogoutType\":0,\"ConnectTimeoutInms\":3000,\"ReceiveTimeoutInms\":3000}";
}

std::string Bucket() { return VELMORA_BUCKET_NAME; }
std::string AccessUrl(const std::string& key) {
  return "https://" + Bucket() + ".cos.ap-test." + VELMORA_SERVICE_DOMAIN + "/" + key;
}

// A loopback port that is bound but never listens: connections are refused.
class RefusingPort {
 public:
  // WSAStartup must come before any socket call. Binding to port 0 lets the system choose a free
  // loopback port, which getsockname reads back. Without listen, any connect to it is refused.
  RefusingPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int len = sizeof(addr);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  // Closing the socket releases the port only when the test ends, so nothing else can take it in
  // the meantime.
  ~RefusingPort() { closesocket(socket_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  SOCKET socket_;
  int port_ = 0;
};

// rfind(label, 0) == 0 is a prefix test, so each of the seven lines must start with its label in
// this exact order.
void ExpectSevenFailureLines(const std::string& out, const std::string& status) {
  std::vector<std::string> lines = Lines(AfterPrintOut(out));
  ASSERT_EQ(lines.size(), 7u) << out;
  const char* labels[] = {"ErrorInfo=", "HttpStatus=", "ErrorCode=", "ErrorMsg=",
                          "ResourceAddr=", "XCosRequestId=", "XCosTraceId="};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(lines[i].rfind(labels[i], 0), 0u) << lines[i];
  }
  EXPECT_EQ(lines[1], "HttpStatus=" + status);
  // Offsets 10 and 9 are the lengths of "ErrorInfo=" and "ErrorMsg=", so this compares the two
  // message texts.
  EXPECT_EQ(lines[0].substr(10), lines[3].substr(9)) << "lines 1 and 4 carry the same message";
  EXPECT_EQ(out.find(kSecretKey), std::string::npos);
  EXPECT_EQ(out.find(kSecretId), std::string::npos);
}

class ClientOperationsTest : public testing::Test {
 protected:
  // The config singleton is reset on both sides of each test, so settings loaded from one config
  // file never carry into the next test.
  void SetUp() override { cos_sdk::CosSysConfig::Instance().ResetForTesting(); }
  void TearDown() override { cos_sdk::CosSysConfig::Instance().ResetForTesting(); }

  void ExpectLogHasNoSecrets() {
    std::string log = ReadBytes(dir_.path() / "test.log");
    EXPECT_EQ(log.find(kSecretKey), std::string::npos);
    EXPECT_EQ(log.find(kSecretId), std::string::npos);
  }

  // dir_ is declared before cwd_, so it is built first and cwd_ can use its path. Destruction runs
  // in reverse, so cwd_ goes before dir_.
  velmora_test::TempDir dir_;
  velmora_test::ScopedCurrentDirectory cwd_{dir_.path()};
};

TEST_F(ClientOperationsTest, NothingListeningGivesSevenLinesWithStatusMinusOne) {
  RefusingPort port;
  ConfigBesideExecutable config(ConfigFor(port.Address()));
  std::string local = dir_.Write("local.txt", "contents");
  // Starting from "unset" shows that Upload really returned the empty string rather than leaving
  // the variable untouched.
  std::string url = "unset";
  Captured up = Capture([&] { url = ObjectStorageClient().Upload(local, "k.txt"); });
  EXPECT_EQ(url, "");
  ExpectSevenFailureLines(up.out, "-1");

  bool downloaded = true;
  Captured down = Capture([&] { downloaded = ObjectStorageClient().Download(local, "k.txt"); });
  EXPECT_FALSE(downloaded);
  ExpectSevenFailureLines(down.out, "-1");
  EXPECT_EQ(ReadBytes(local), "contents") << "a failed download leaves the file as it was";

  bool deleted = true;
  Captured del = Capture([&] { deleted = ObjectStorageClient().Delete("k.txt"); });
  EXPECT_FALSE(deleted);
  ExpectSevenFailureLines(del.out, "-1");
  ExpectLogHasNoSecrets();
}

// The server's empty request list at the end proves that both keys are rejected locally for all
// three operations.
TEST_F(ClientOperationsTest, EmptyOrSlashKeyIsRefusedBeforeAnyRequest) {
  velmora_test::FakeObjectServer server;
  ConfigBesideExecutable config(ConfigFor(server.Address()));
  std::string local = dir_.Write("local.txt", "contents");
  for (const std::string key : {"", "/"}) {
    bool ok = true;
    std::string url = "unset";
    // Else the file would land on the bucket itself, which a server may take.
    Captured up = Capture([&] { url = ObjectStorageClient().Upload(local, key); });
    EXPECT_EQ(url, "") << key;
    ExpectSevenFailureLines(up.out, "-1");
    Captured down = Capture([&] { ok = ObjectStorageClient().Download(local, key); });
    EXPECT_FALSE(ok) << key;
    ExpectSevenFailureLines(down.out, "-1");
    Captured del = Capture([&] { ok = ObjectStorageClient().Delete(key); });
    EXPECT_FALSE(ok) << key;
    ExpectSevenFailureLines(del.out, "-1");
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(ReadBytes(local), "contents");
}

// Bytes below 0x20 or equal to 0x7F count. This covers CR, LF and ESC in the forged text.
bool HasControlCharacter(const std::string& s) {
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// A key or a local path with line breaks and escape codes forges no line: on
// standard output the SDK's short lines come first and the seven failure
// lines last, each whole, and test.log gains one line per message.
TEST_F(ClientOperationsTest, CallerTextCannotForgeALine) {
  velmora_test::FakeObjectServer server;
  std::string json = ConfigFor(server.Address());
  // The replaced text "\"LogoutType\":0" is exactly 14 characters long: two quotes, ten letters, a
  // colon and the digit.
  json.replace(json.find("\"LogoutType\":0"), 14, "\"LogoutType\":1");
  ConfigBesideExecutable config(json);
  // The string holds a line break, a fake status line, a terminal colour escape and DEL. Each of
  // these could split or disguise a line if echoed raw.
  const std::string forged = "\r\nHttpStatus=200\n\x1b[31m\x7f";
  const std::string local = dir_.Write("keep.txt", "precious");
  // This folder does not exist, so each case fails locally. The download case appends "\\x" so the
  // forged text sits in a missing parent folder.
  const std::string no_folder = (dir_.path() / "none").string();
  struct Case {
    const char* name;
    std::function<bool()> op;
  } cases[] = {
      {"key of a download", [&] { return ObjectStorageClient().Download(local, "a" + forged); }},
      {"path of an upload",
       [&] { return !ObjectStorageClient().Upload(no_folder + forged, "k").empty(); }},
      {"path of a download",
       [&] { return ObjectStorageClient().Download(no_folder + forged + "\\x", "k"); }},
  };
  const std::filesystem::path log = dir_.path() / "test.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the bytes appended during this case are compared, so log lines from earlier cases are
    // not counted.
    const size_t log_before = ReadBytes(log).size();
    bool ok = true;
    Captured r = Capture([&] { ok = c.op(); });
    EXPECT_FALSE(ok);
    std::vector<std::string> lines = Lines(AfterPrintOut(r.out));
    ASSERT_GE(lines.size(), 7u) << r.out;
    // For example, 9 captured lines means 2 log messages before the seven failure lines.
    const size_t messages = lines.size() - 7;
    EXPECT_GE(messages, 1u) << "the outcome is logged";
    for (size_t i = 0; i < messages; ++i) EXPECT_EQ(lines[i].rfind("[", 0), 0u) << lines[i];
    const char* labels[] = {"ErrorInfo=", "HttpStatus=", "ErrorCode=", "ErrorMsg=",
                            "ResourceAddr=", "XCosRequestId=", "XCosTraceId="};
    for (size_t i = 0; i < 7; ++i)
      EXPECT_EQ(lines[messages + i].rfind(labels[i], 0), 0u) << lines[messages + i];
    for (const auto& line : lines) EXPECT_FALSE(HasControlCharacter(line)) << line;
    // The forged "HttpStatus=200" must not replace the real status line.
    EXPECT_NE(lines[messages + 1], "HttpStatus=200");

    const std::string added = ReadBytes(log).substr(log_before);
    std::vector<std::string> logged;
    // Each logged line must end in CRLF, so a trailing fragment without one fails the ASSERT
    // instead of being dropped.
    for (size_t at = 0; at < added.size();) {
      const size_t end = added.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << added;
      logged.push_back(added.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_EQ(logged.size(), messages) << added;
    for (const auto& line : logged) {
      EXPECT_FALSE(HasControlCharacter(line)) << line;
      // "YYYY-MM-DD HH:MM:SS [TAG] ...": the line is the SDK's own.
      EXPECT_TRUE(line.size() > 21 && line.compare(19, 2, " [") == 0) << line;
    }
  }
  EXPECT_EQ(ReadBytes(local), "precious");
  // The upload case never reached the server, because no PUT was recorded.
  for (const auto& r : server.Requests()) EXPECT_NE(r.method, "PUT");
}

TEST_F(ClientOperationsTest, MissingLocalFileOrFolderSendsNothing) {
  velmora_test::FakeObjectServer server;
  server.PutObject("/k.txt", "remote");
  ConfigBesideExecutable config(ConfigFor(server.Address()));
  std::string url = "unset";
  std::string absent = (dir_.path() / "absent.txt").string();
  Captured up = Capture([&] { url = ObjectStorageClient().Upload(absent, "k.txt"); });
  EXPECT_EQ(url, "");
  ExpectSevenFailureLines(up.out, "-1");
  // An empty ErrorInfo would pass ExpectSevenFailureLines, so this adds the check that a reason is
  // given.
  EXPECT_NE(Lines(AfterPrintOut(up.out))[0], "ErrorInfo=") << "the SDK says why";

  bool ok = true;
  std::string no_folder = (dir_.path() / "no" / "such" / "k.txt").string();
  Captured down = Capture([&] { ok = ObjectStorageClient().Download(no_folder, "k.txt"); });
  EXPECT_FALSE(ok);
  ExpectSevenFailureLines(down.out, "-1");
  // A failed download must not create the missing parent folders.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "no"));
  for (const auto& r : server.Requests()) EXPECT_NE(r.method, "PUT");
}

TEST_F(ClientOperationsTest, UploadReturnsTheAccessUrlAndPrintsNothingElse) {
  velmora_test::FakeObjectServer server;
  ConfigBesideExecutable config(ConfigFor(server.Address()));
  std::string local = dir_.Write("photo.jpg", std::string(100000, 'p'));
  struct {
    std::string key;
    std::string stored_as;
  } cases[] = {
      {"photos/photo.jpg", "/photos/photo.jpg"},
      {"/lead.jpg", "/lead.jpg"},
      {"//two.jpg", "//two.jpg"},
      {"a b/\xE4\xB8\xAD\xE6\x96\x87.jpg", "/a b/\xE4\xB8\xAD\xE6\x96\x87.jpg"},
  };
  for (const auto& c : cases) {
    std::string url;
    Captured r = Capture([&] { url = ObjectStorageClient().Upload(local, c.key); });
    EXPECT_EQ(url, AccessUrl(c.key)) << "built from bucket, region and domain, key unescaped";
    EXPECT_EQ(AfterPrintOut(r.out), "") << c.key;
    EXPECT_TRUE(server.HasObject(c.stored_as)) << c.stored_as;
    EXPECT_EQ(server.Object(c.stored_as).size(), 100000u);
  }
  std::vector<velmora_test::FakeObjectServer::Request> requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "PUT");
  // Only the first request is checked, and it must ask for the STANDARD_IA storage class.
  EXPECT_EQ(requests[0].headers["x-cos-storage-class"], "STANDARD_IA");
  EXPECT_EQ(AccessUrl("/lead.jpg"),
            "https://" + Bucket() + ".cos.ap-test." + VELMORA_SERVICE_DOMAIN + "//lead.jpg");
  ExpectLogHasNoSecrets();
}

// With an empty local path the key doubles as a file name, resolved against the current directory,
// which cwd_ has set to dir_.
TEST_F(ClientOperationsTest, UploadWithEmptyLocalPathReadsTheKeyFromTheCurrentFolder) {
  velmora_test::FakeObjectServer server;
  ConfigBesideExecutable config(ConfigFor(server.Address()));
  dir_.Write("relative.txt", "from cwd");
  std::string url;
  Capture([&] { url = ObjectStorageClient().Upload("", "relative.txt"); });
  EXPECT_EQ(url, AccessUrl("relative.txt"));
  EXPECT_EQ(server.Object("/relative.txt"), "from cwd");
}

TEST_F(ClientOperationsTest, DownloadWritesTheObjectIntoANonAsciiPath) {
  velmora_test::FakeObjectServer server;
  server.PutObject("/docs/report.txt", "report body");
  ConfigBesideExecutable config(ConfigFor(server.Address()));
  // The target name is built from UTF-8 bytes and handed over as UTF-8, which tests the conversion
  // to the native path.
  std::filesystem::path target = dir_.path() / std::filesystem::u8path("\xE6\x8A\xA5\xE5\x91\x8A \xC3\xA9.txt");
  std::string target_utf8 = target.u8string();
  bool ok = false;
  Captured r = Capture([&] { ok = ObjectStorageClient().Download(target_utf8, "docs/report.txt"); });
  EXPECT_TRUE(ok) << r.out;
  EXPECT_EQ(AfterPrintOut(r.out), "");
  EXPECT_EQ(ReadBytes(target), "report body");
}

TEST_F(ClientOperationsTest, MissingObjectPrintsTheServiceErrorAndKeepsTheLocalFile) {
  velmora_test::FakeObjectServer server;
  ConfigBesideExecutable config(ConfigFor(server.Address()));
  std::string local = dir_.Write("keep.txt", "precious");
  bool ok = true;
  Captured r = Capture([&] { ok = ObjectStorageClient().Download(local, "absent.txt"); });
  EXPECT_FALSE(ok);
  ExpectSevenFailureLines(r.out, "404");
  std::vector<std::string> lines = Lines(AfterPrintOut(r.out));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "ErrorInfo=The specified key does not exist.");
  EXPECT_EQ(lines[2], "ErrorCode=NoSuchKey");
  EXPECT_EQ(lines[3], "ErrorMsg=The specified key does not exist.");
  EXPECT_EQ(lines[4], "ResourceAddr=/absent.txt");
  EXPECT_EQ(lines[5], "XCosRequestId=req-0001");
  EXPECT_EQ(lines[6], "XCosTraceId=trace-0001");
  EXPECT_EQ(ReadBytes(local), "precious");
  // A count of 2 shows that no temporary or partial download file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            2) << "keep.txt and test.log only, no partial file";
}

TEST_F(ClientOperationsTest, DeleteRemovesTheObject) {
  velmora_test::FakeObjectServer server;
  server.PutObject("/gone.txt", "x");
  ConfigBesideExecutable config(ConfigFor(server.Address()));
  bool ok = false;
  // The key carries a leading slash here. The test checks that the object stored under that same
  // name is gone.
  Captured r = Capture([&] { ok = ObjectStorageClient().Delete("/gone.txt"); });
  EXPECT_TRUE(ok) << r.out;
  EXPECT_EQ(AfterPrintOut(r.out), "");
  EXPECT_FALSE(server.HasObject("/gone.txt"));
  // Exactly one request shows that Delete sends a single DELETE, with no lookup first.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].method, "DELETE");
}

}  // namespace
