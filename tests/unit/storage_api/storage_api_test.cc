/*
 * Tests the storage client's upload, download and delete against two kinds of server. One is a
 * real object server reached through ObjectServerPort; the other is a FaultServer that replays a
 * scripted answer or a fault mode and records each request head. The fixture resets the
 * process-wide CosSysConfig around every test and routes the SDK log into a shared list. TearDown
 * then checks that no logged line carries the secret, a signature or an inner line break. Helpers
 * build a config per destination, wrap the three requests with wide-char paths, and list keys with
 * a hand-signed request. Tests check each result's status, error code and texts, and that local
 * files stay untouched on failure.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Poco/AutoPtr.h"
#include "Poco/DOM/DOMParser.h"
#include "Poco/DOM/Document.h"
#include "Poco/DOM/Element.h"
#include "Poco/DOM/NodeList.h"
#include "Poco/DigestEngine.h"
#include "Poco/Exception.h"
#include "Poco/MD5Engine.h"
#include "Poco/Net/HTTPClientSession.h"
#include "Poco/Net/HTTPRequest.h"
#include "Poco/Net/HTTPResponse.h"
#include "cos_config.h"
#include "cos_sign.h"
#include "cos_sysconfig.h"
#include "fault_server.h"
#include "storage_api.h"
#include "storage_errors.h"
#include "test_support.h"

namespace {

using cos_sdk::CosConfig;
using cos_sdk::CosSysConfig;
using cos_sdk::DeleteObjectReq;
using cos_sdk::DeleteObjectResp;
using cos_sdk::GetObjectByFileReq;
using cos_sdk::GetObjectByFileResp;
using cos_sdk::PutObjectByFileReq;
using cos_sdk::PutObjectByFileResp;
using cos_sdk::StorageApi;
using cos_sdk::StorageResult;
using namespace cos_sdk::error_code;
using storage_test::FaultServer;
using storage_test::FileIn;
using storage_test::Names;
using storage_test::TempDir;

// Written by CaptureLog, possibly from other threads (as in the std::async test), and read by
// TearDown; both lock this mutex.
std::mutex g_log_mutex;
std::vector<std::string> g_log;

// Installed as the SDK's log callback in SetUp; appends each line for TearDown to inspect.
void CaptureLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.push_back(line);
}

class StorageApiTest : public ::testing::Test {
 protected:
  // The account is loaded first because TearDown needs its secret. ResetForTesting drops
  // process-wide settings a previous test left behind before this test's own are applied. The 3 s
  // connect and 5 s receive timeouts bound how long a failing network case can hang.
  void SetUp() override {
    account_ = storage_test::LoadAccount();
    CosSysConfig::Instance().ResetForTesting();
    CosSysConfig::Instance().SetLogCallback(&CaptureLog);
    CosSysConfig::Instance().SetLogOutType(0);
    CosSysConfig::Instance().SetConnTimeoutInms(3000);
    CosSysConfig::Instance().SetRecvTimeoutInms(5000);
    g_log.clear();
  }

  void TearDown() override {
    // Neither the secret nor a signature may ever reach the log.
    std::lock_guard<std::mutex> lock(g_log_mutex);
    for (const auto& line : g_log) {
      // Checks every captured line for the raw secret key.
      EXPECT_EQ(line.find(account_.secret_key), std::string::npos) << line;
      EXPECT_EQ(line.find("q-signature"), std::string::npos) << line;
      // One line each: nothing the server sent may start another.
      const size_t lf = line.find_first_of("\r\n");
      // A line may end in one line break but hold none before that, so the first CR or LF must be
      // absent or the last character.
      EXPECT_TRUE(lf == std::string::npos || lf == line.size() - 1) << line;
    }
    // Reset again so settings changed inside a test, such as the domain switch or timeouts, do not
    // leak into the next one.
    CosSysConfig::Instance().ResetForTesting();
  }

  // All clients share the account's credentials and region. dest is the address the client
  // connects to: "host:port" for the local servers, empty when only host names are computed.
  CosConfig ConfigFor(const std::string& dest) const {
    CosConfig c;
    c.SetAccessKey(account_.secret_id);
    c.SetSecretKey(account_.secret_key);
    c.SetRegion(account_.region);
    c.SetDestDomain(dest);
    return c;
  }

  // A client of the real object server.
  std::unique_ptr<StorageApi> ServerApi(const std::string& secret_key = "") {
    // A port of 0 means no object server, and the null result makes REQUIRE_SERVER fail the test.
    // A non-empty secret_key replaces the account's, to provoke signature refusals.
    const int port = storage_test::ObjectServerPort();
    if (port == 0) return nullptr;
    CosConfig c = ConfigFor("127.0.0.1:" + std::to_string(port));
    if (!secret_key.empty()) c.SetSecretKey(secret_key);
    return std::unique_ptr<StorageApi>(new StorageApi(c));
  }

  std::unique_ptr<StorageApi> FaultApi(const FaultServer& server) {
    return std::unique_ptr<StorageApi>(
        new StorageApi(ConfigFor("127.0.0.1:" + std::to_string(server.port()))));
  }

  // Each helper sets the wide-char switch, so the UTF-8 paths the tests build are accepted; the
  // storage class is sent only when non-empty.
  StorageResult Put(StorageApi& api, const std::string& key, const std::string& path,
                    const std::string& storage_class = "") {
    PutObjectByFileReq req(account_.bucket, key, path);
    req.SetWideCharPath();
    if (!storage_class.empty()) req.SetXCosStorageClass(storage_class);
    PutObjectByFileResp resp;
    return api.PutObject(req, &resp);
  }

  StorageResult Get(StorageApi& api, const std::string& key, const std::string& path,
                    GetObjectByFileResp* resp_out = nullptr) {
    GetObjectByFileReq req(account_.bucket, key, path);
    req.SetWideCharPath();
    GetObjectByFileResp resp;
    StorageResult r = api.GetObject(req, &resp);
    // The response is copied out whatever the result, so callers can read headers of a failed
    // download too.
    if (resp_out) *resp_out = resp;
    return r;
  }

  // Delete needs no local path, so it has nothing to switch to wide chars.
  StorageResult Delete(StorageApi& api, const std::string& key) {
    DeleteObjectReq req(account_.bucket, key);
    DeleteObjectResp resp;
    return api.DeleteObject(req, &resp);
  }

  // Keys stored under `prefix`, as the server lists them.
  std::vector<std::string> ListKeys(const std::string& prefix) {
    // Bypasses StorageApi's own requests: it signs a bucket GET on "/" with the prefix as its only
    // parameter, sends it over a plain Poco session to the object server, and collects the text of
    // every Key element in the XML reply.
    std::vector<std::string> keys;
    const int port = storage_test::ObjectServerPort();
    // An empty destination makes GetBucketHost return the bucket's regular host name. That name
    // goes in the Host header while the socket connects to the local port.
    CosConfig c = ConfigFor("");
    StorageApi api(c);
    const std::string host = api.GetBucketHost(account_.bucket);
    std::map<std::string, std::string> params = {{"prefix", prefix}};
    std::map<std::string, std::string> headers = {{"Host", host}};
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
    // The prefix is URL-encoded on the request line but passed raw in params for signing.
    Poco::Net::HTTPRequest request("GET", "/?prefix=" + cos_sdk::CosSign::UrlEncode(prefix),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Host", host);
    // Signed with a 60-second expiry.
    request.set("Authorization", cos_sdk::CosSign::Sign(account_.secret_id, account_.secret_key,
                                                        "GET", "/", params, headers, 60));
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The body is streamed into the failure message so a refused listing shows the server's
    // reason.
    EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_OK) << body;
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> doc = parser.parseString(body);
    Poco::AutoPtr<Poco::XML::NodeList> list = doc->getElementsByTagName("Key");
    for (unsigned long i = 0; i < list->length(); ++i) keys.push_back(list->item(i)->innerText());
    return keys;
  }

  // Loaded in SetUp; supplies the credentials, region and bucket that every helper uses.
  storage_test::TestAccount account_;
};

// Fails the test rather than skipping it, so a run without the object server cannot pass
// unnoticed; ASSERT_TRUE also returns from the test body.
#define REQUIRE_SERVER(api)                                                    \
  ASSERT_TRUE(api) << "the object server is not running: run these tests " \
                      "through ctest (fixture object_server)"

TEST_F(StorageApiTest, UploadDownloadDeleteRoundTrip) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  // Larger than the ring of upload pieces, so that the ring wraps.
  const std::string content = storage_test::RandomBytes(13 * 1024 * 1024 + 17, 7);
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "up.bin"), content));

  StorageResult put = Put(*api, "round/trip.bin", FileIn(dir, "up.bin"));
  ASSERT_TRUE(put.IsSucc()) << put.GetErrorMsg();
  EXPECT_EQ(put.GetHttpStatus(), 200);
  EXPECT_FALSE(put.GetXCosRequestId().empty());

  GetObjectByFileResp resp;
  StorageResult get = Get(*api, "round/trip.bin", FileIn(dir, "down.bin"), &resp);
  ASSERT_TRUE(get.IsSucc()) << get.GetErrorMsg();
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "down.bin"), &back));
  // Compared with == rather than EXPECT_EQ so a mismatch does not print megabytes of bytes.
  EXPECT_TRUE(back == content);
  EXPECT_EQ(resp.GetContentLength(), content.size());

  StorageResult del = Delete(*api, "round/trip.bin");
  EXPECT_TRUE(del.IsSucc()) << del.GetErrorMsg();
  EXPECT_EQ(del.GetHttpStatus(), 204);

  // A download of the deleted key must fail with the service's 404, its error code and ids, and
  // must not create the target file.
  StorageResult gone = Get(*api, "round/trip.bin", FileIn(dir, "again.bin"));
  EXPECT_FALSE(gone.IsSucc());
  EXPECT_EQ(gone.GetHttpStatus(), 404);
  EXPECT_EQ(gone.GetErrorCode(), "NoSuchKey");
  EXPECT_FALSE(gone.GetErrorMsg().empty());
  EXPECT_FALSE(gone.GetXCosRequestId().empty());
  EXPECT_FALSE(gone.GetXCosTraceId().empty());
  EXPECT_NE(gone.GetResourceAddr().find("round/trip.bin"), std::string::npos);
  EXPECT_FALSE(storage_test::Exists(FileIn(dir, "again.bin")));
  // Nothing left beside the target either.
  std::vector<std::string> left = Names(dir);
  std::sort(left.begin(), left.end());
  // Only the source and the downloaded copy remain: no temporary file from either transfer.
  EXPECT_EQ(left, (std::vector<std::string>{"down.bin", "up.bin"}));
}

TEST_F(StorageApiTest, EmptyFileRoundTrip) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  // A zero-byte object must truncate a non-empty local file. back starts as "x", so the check
  // fails if ReadFile leaves it untouched.
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "empty"), ""));
  ASSERT_TRUE(Put(*api, "empty-object", FileIn(dir, "empty")).IsSucc());
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "target"), "old content"));
  StorageResult get = Get(*api, "empty-object", FileIn(dir, "target"));
  ASSERT_TRUE(get.IsSucc()) << get.GetErrorMsg();
  std::string back = "x";
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "target"), &back));
  EXPECT_EQ(back, "");
  EXPECT_TRUE(Delete(*api, "empty-object").IsSucc());
}

// Each key is stored, listed, fetched and deleted under exactly its name.
TEST_F(StorageApiTest, KeysThatNeedEncodingAreStoredUnderTheirName) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  // stored differs from key only where the single leading slash is dropped.
  struct Case {
    std::string key;     // as given to the request
    std::string stored;  // as the server must store it
  } cases[] = {
      {"keys/with space and  two.txt", "keys/with space and  two.txt"},
      {"keys/question?x=1&y=2", "keys/question?x=1&y=2"},
      {"keys/hash#fragment", "keys/hash#fragment"},
      {"keys/percent%41%2F%", "keys/percent%41%2F%"},
      {"keys/plus+equals=amp&", "keys/plus+equals=amp&"},
      {u8"keys/\u665a\u971e 2026.jpg", u8"keys/\u665a\u971e 2026.jpg"},
      {u8"keys/caf\u00e9 \u00fc.txt", u8"keys/caf\u00e9 \u00fc.txt"},
      {"/keys/leading-slash", "keys/leading-slash"},
      {"keys/semi;colon,comma'quote\"", "keys/semi;colon,comma'quote\""},
  };
  TempDir dir;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.key);
    const std::string content = "content of case " + std::to_string(i);
    const std::string src = FileIn(dir, "src" + std::to_string(i));
    ASSERT_TRUE(storage_test::WriteFile(src, content));
    StorageResult put = Put(*api, c.key, src);
    ASSERT_TRUE(put.IsSucc()) << put.GetErrorMsg();
    // Listing with the stored name as prefix shows whether the server holds exactly that key.
    // After the delete, the same listing must lack it.
    std::vector<std::string> listed = ListKeys(c.stored);
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.stored), listed.end());
    const std::string dst = FileIn(dir, "dst" + std::to_string(i));
    ASSERT_TRUE(Get(*api, c.key, dst).IsSucc());
    std::string back;
    ASSERT_TRUE(storage_test::ReadFile(dst, &back));
    EXPECT_EQ(back, content);
    EXPECT_TRUE(Delete(*api, c.key).IsSucc());
    listed = ListKeys(c.stored);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), c.stored), listed.end());
  }
}

TEST_F(StorageApiTest, OneLeadingSlashIsDropped) {
  // GetObjectName drops only the first "/": "//a" keeps "/a", "/" becomes empty, and a trailing
  // slash stays.
  EXPECT_EQ(PutObjectByFileReq("b", "/a/b").GetObjectName(), "a/b");
  EXPECT_EQ(GetObjectByFileReq("b", "//a").GetObjectName(), "/a");
  EXPECT_EQ(DeleteObjectReq("b", "/").GetObjectName(), "");
  EXPECT_EQ(DeleteObjectReq("b", "a/").GetObjectName(), "a/");
  // An empty local path names the key in the current directory.
  EXPECT_EQ(GetObjectByFileReq("b", "/dir/x.txt").GetLocalFilePath(), "./dir/x.txt");
  // A given local path is kept as it is.
  EXPECT_EQ(PutObjectByFileReq("b", "x.txt", "C:\\y").GetLocalFilePath(), "C:\\y");
}

// The class is sent as x-cos-storage-class on upload and read back from the download's response
// headers.
TEST_F(StorageApiTest, StorageClassIsStored) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "ia"), "infrequent"));
  ASSERT_TRUE(Put(*api, "classes/ia", FileIn(dir, "ia"), "STANDARD_IA").IsSucc());
  GetObjectByFileResp resp;
  ASSERT_TRUE(Get(*api, "classes/ia", FileIn(dir, "back"), &resp).IsSucc());
  EXPECT_EQ(resp.GetHeader("x-cos-storage-class"), "STANDARD_IA");
  EXPECT_TRUE(Delete(*api, "classes/ia").IsSucc());
}

TEST_F(StorageApiTest, NonAsciiLocalPaths) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  // Folder, file and key names all hold non-ASCII characters, so both the local file calls and the
  // key encoding must carry UTF-8.
  const std::string sub = FileIn(dir, u8"\u6587\u4ef6\u5939 \u00e9t\u00e9");
  // u8path converts the UTF-8 name for the filesystem call.
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(sub)));
  const std::string src = sub + u8"\\\u665a\u971e.bin";
  const std::string dst = sub + u8"\\r\u00e9sultat \u4e0b\u8f7d.bin";
  const std::string content = storage_test::RandomBytes(70000, 3);
  ASSERT_TRUE(storage_test::WriteFile(src, content));
  StorageResult put = Put(*api, u8"\u975eascii/\u6587\u4ef6", src);
  ASSERT_TRUE(put.IsSucc()) << put.GetErrorMsg();
  StorageResult get = Get(*api, u8"\u975eascii/\u6587\u4ef6", dst);
  ASSERT_TRUE(get.IsSucc()) << get.GetErrorMsg();
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(dst, &back));
  EXPECT_TRUE(back == content);
  EXPECT_TRUE(Delete(*api, u8"\u975eascii/\u6587\u4ef6").IsSucc());
}

TEST_F(StorageApiTest, WrongSecretIsRefusedAndLeavesFileIntact) {
  auto good = ServerApi();
  REQUIRE_SERVER(good);
  // A client with the account's access key but the wrong secret, so every request it signs is
  // refused.
  auto bad = ServerApi("not-the-secret-key-of-the-account");
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "f"), "payload"));
  ASSERT_TRUE(Put(*good, "secret/obj", FileIn(dir, "f")).IsSucc());

  // A wrong secret gives the service's 403 with SignatureDoesNotMatch and both ids.
  StorageResult put = Put(*bad, "secret/other", FileIn(dir, "f"));
  EXPECT_FALSE(put.IsSucc());
  EXPECT_EQ(put.GetHttpStatus(), 403);
  EXPECT_EQ(put.GetErrorCode(), "SignatureDoesNotMatch");
  EXPECT_FALSE(put.GetXCosRequestId().empty());
  EXPECT_FALSE(put.GetXCosTraceId().empty());
  // A body larger than the socket buffers: the refusal still comes through.
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "big"), storage_test::RandomBytes(24 << 20, 5)));
  // 24 MiB.
  StorageResult big = Put(*bad, "secret/big", FileIn(dir, "big"));
  EXPECT_FALSE(big.IsSucc());
  EXPECT_EQ(big.GetHttpStatus(), 403);
  EXPECT_EQ(big.GetErrorCode(), "SignatureDoesNotMatch");
  // Removed so the later file count sees only f and keep.
  std::filesystem::remove(std::filesystem::u8path(FileIn(dir, "big")));

  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "keep"), "existing"));
  // A refused download must leave the existing target untouched and create nothing beside it.
  StorageResult get = Get(*bad, "secret/obj", FileIn(dir, "keep"));
  EXPECT_FALSE(get.IsSucc());
  EXPECT_EQ(get.GetHttpStatus(), 403);
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "keep"), &back));
  EXPECT_EQ(back, "existing");
  EXPECT_EQ(Names(dir).size(), 2u);

  // A refused delete leaves the object, which the good client then deletes to clean up.
  StorageResult del = Delete(*bad, "secret/obj");
  EXPECT_FALSE(del.IsSucc());
  EXPECT_EQ(del.GetHttpStatus(), 403);
  EXPECT_TRUE(Delete(*good, "secret/obj").IsSucc());
}

TEST_F(StorageApiTest, UnknownAccessKeyIsRefused) {
  // Builds its config directly because the access key is replaced, not the secret; a missing
  // server fails the test here.
  const int port = storage_test::ObjectServerPort();
  ASSERT_NE(port, 0);
  CosConfig c = ConfigFor("127.0.0.1:" + std::to_string(port));
  c.SetAccessKey("AKIDsomebodyElse");
  StorageApi api(c);
  StorageResult r = Delete(api, "whatever");
  EXPECT_FALSE(r.IsSucc());
  EXPECT_EQ(r.GetHttpStatus(), 403);
  EXPECT_EQ(r.GetErrorCode(), "InvalidAccessKeyId");
}

// Deleting an absent key counts as success with status 204.
TEST_F(StorageApiTest, DeleteOfMissingKeySucceeds) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  StorageResult r = Delete(*api, "never/was/here");
  EXPECT_TRUE(r.IsSucc()) << r.GetErrorMsg();
  EXPECT_EQ(r.GetHttpStatus(), 204);
}

TEST_F(StorageApiTest, MissingObjectLeavesExistingFileIntact) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "keep.txt"), "precious"));
  // The 404 must neither truncate nor replace keep.txt, and no temporary file may remain beside
  // it.
  StorageResult r = Get(*api, "no/such/key", FileIn(dir, "keep.txt"));
  EXPECT_FALSE(r.IsSucc());
  EXPECT_EQ(r.GetHttpStatus(), 404);
  EXPECT_EQ(r.GetErrorCode(), "NoSuchKey");
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "keep.txt"), &back));
  EXPECT_EQ(back, "precious");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"keep.txt"});
}

// Refused before any request: status -1 and a message of the SDK's own.
TEST_F(StorageApiTest, LocalProblemsFailWithoutRequest) {
  // The server only records requests here; the test expects none.
  FaultServer server(FaultServer::Mode::kWrongEtag);  // would answer anything
  auto api = FaultApi(server);
  TempDir dir;
  TempDir elsewhere;  // a file that exists, so that only the key can refuse
  const std::string existing = FileIn(elsewhere, "existing.bin");
  ASSERT_TRUE(storage_test::WriteFile(existing, "content"));
  // The system opens a name up to its first NUL: "a\0/b" would name "a".
  const std::string nul_key("a\0/b", 4);
  const std::string nul_path = FileIn(dir, "x") + std::string("\0/y.bin", 7);
  // Every call runs while the array is initialised, in order, before any check. status -1 means no
  // HTTP status was received, and each code is one of the SDK's own constants.
  struct Case {
    const char* name;
    StorageResult result;
    const char* code;
  } cases[] = {
      {"upload of missing file", Put(*api, "k", FileIn(dir, "missing.bin")), kLocalFileError},
      {"download into missing folder", Get(*api, "k", FileIn(dir, "no-folder\\x.bin")),
       kLocalFileError},
      {"download of empty key", Get(*api, "", FileIn(dir, "x.bin")), kInvalidArgument},
      {"download of slash key", Get(*api, "/", FileIn(dir, "x.bin")), kInvalidArgument},
      {"delete of empty key", Delete(*api, ""), kInvalidArgument},
      {"delete of slash key", Delete(*api, "/"), kInvalidArgument},
      {"upload of invalid UTF-8 path", Put(*api, "k", FileIn(dir, "bad\xff\xfe")), kInvalidArgument},
      // With no local path the key names the file below the current folder.
      {"download of .. key without path", Get(*api, "..", ""), kInvalidArgument},
      {"download of ../x without path", Get(*api, "../x", ""), kInvalidArgument},
      {"download of a/../../b without path", Get(*api, "a/../../b", ""), kInvalidArgument},
      {"download of ..\\x without path", Get(*api, "..\\x", ""), kInvalidArgument},
      {"download of a drive key without path", Get(*api, "C:/x", ""), kInvalidArgument},
      {"download of an absolute key without path", Get(*api, "//abs", ""), kInvalidArgument},
      {"download of a backslash key without path", Get(*api, "\\abs", ""), kInvalidArgument},
      {"upload of ../x without path", Put(*api, "../x", ""), kInvalidArgument},
      // An empty key is the bucket itself.
      {"upload of empty key", Put(*api, "", existing), kInvalidArgument},
      {"upload of slash key", Put(*api, "/", existing), kInvalidArgument},
      {"upload of a NUL path", Put(*api, "k", existing + std::string("\0.bak", 5)),
       kInvalidArgument},
      {"download into a NUL path", Get(*api, "k", nul_path), kInvalidArgument},
      {"download of a NUL key without path", Get(*api, nul_key, ""), kInvalidArgument},
      {"upload of a NUL key without path", Put(*api, nul_key, ""), kInvalidArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result.IsSucc());
    EXPECT_EQ(c.result.GetHttpStatus(), -1);
    EXPECT_EQ(c.result.GetErrorCode(), c.code);
    EXPECT_FALSE(c.result.GetErrorMsg().empty());
  }
  // No case reached the server: it recorded no request.
  EXPECT_TRUE(server.Requests().empty());
  // No case created anything in dir, not even the download targets.
  EXPECT_TRUE(Names(dir).empty());
}

TEST_F(StorageApiTest, NothingListening) {
  // A 2 s connect timeout bounds the wait on a port where nothing answers.
  CosSysConfig::Instance().SetConnTimeoutInms(2000);
  StorageApi api(ConfigFor("127.0.0.1:" + std::to_string(storage_test::UnusedPort())));
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "f"), "data"));
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "keep"), "old"));
  // All three are run; the download target holds "old" to show a failed connection does not touch
  // it.
  StorageResult results[] = {Put(api, "k", FileIn(dir, "f")), Get(api, "k", FileIn(dir, "keep")),
                             Delete(api, "k")};
  for (const auto& r : results) {
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), -1);
    EXPECT_EQ(r.GetErrorCode(), kNetworkError);
    EXPECT_FALSE(r.GetErrorMsg().empty());
  }
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "keep"), &back));
  EXPECT_EQ(back, "old");
  EXPECT_EQ(Names(dir).size(), 2u);
}

TEST_F(StorageApiTest, UnusableDestinationIsRefused) {
  // Refused as invalid arguments before any connection: a port that is not a number, port 0, a
  // port above 65535, an empty host, and two colons.
  for (const char* dest : {"127.0.0.1:notaport", "127.0.0.1:0", "127.0.0.1:70000", ":80", "a:b:c"}) {
    SCOPED_TRACE(dest);
    StorageApi api(ConfigFor(dest));
    StorageResult r = Delete(api, "k");
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), -1);
    EXPECT_EQ(r.GetErrorCode(), kInvalidArgument);
    EXPECT_FALSE(r.GetErrorMsg().empty());
  }
}

// Selects which helper a fault case runs.
enum class Op { kUpload, kDownload, kDelete };

// Heads a chunked 200 answer; body must supply the chunk framing, so cases can cut it short or
// corrupt it.
std::string Chunked(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + body;
}
// The length is text so cases can state values that are not numbers or disagree with the body; the
// body defaults to the five bytes "hello".
std::string WithLength(const std::string& length, const std::string& body = "hello") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body;
}
// head is the status line plus any headers without the final CRLF; the Content-Length is computed
// from body.
std::string ErrorAnswer(const std::string& head, const std::string& body) {
  return head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Reference MD5 in lowercase hex, the form compared with the ETag.
std::string Md5Hex(const std::string& data) {
  Poco::MD5Engine md5;
  md5.update(data.data(), data.size());
  return Poco::DigestEngine::digestToHex(md5.digest());
}

bool IsSingleLine(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    // The cast keeps bytes at or above 0x80, negative as signed char, from counting as controls.
    // So UTF-8 text passes while CR, LF, TAB and other C0 bytes and DEL fail.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// Answers that must never pass as success nor touch the local file: the
// result fails with its code, the file stays byte for byte, and nothing is
// left beside it. Upload rows send the file, delete rows have none to send.
TEST_F(StorageApiTest, FaultyAnswersFailAndKeepTheFile) {
  // A 1 s receive timeout makes the stalling cases fail quickly.
  CosSysConfig::Instance().SetRecvTimeoutInms(1000);
  // 250 characters, near the usual 255-character limit for one file name.
  const std::string long_name = std::string(250, 'n');
  // The MD5 of what an upload row sends (its file's default content).
  const std::string sent_md5 = Md5Hex(storage_test::RandomBytes(200000, 21));
  // status is what the result must report: the parsed status when a head was read, otherwise -1.
  // mode is used only when answer is empty; bytes and file set the local file. For example,
  // "chunked cut inside a chunk" declares 0x10 = 16 bytes but sends five, so the result keeps
  // status 200 with kIncompleteBody. The chunk size 1ffffffffffffffff has 17 hex digits, that is
  // 65 bits.
  struct Case {
    const char* name;
    Op op;
    std::string answer;  // sent as it is; empty: the server's `mode`
    int status;
    const char* code;
    FaultServer::Mode mode = FaultServer::Mode::kWrongEtag;
    size_t bytes = 200000;
    std::string file = "keep.bin";
  } cases[] = {
      // Chunked bodies cut short or malformed.
      {"chunked without last chunk", Op::kDownload, Chunked("5\r\nhello\r\n"), 200, kIncompleteBody},
      {"chunked cut inside a chunk", Op::kDownload, Chunked("10\r\nhello"), 200, kIncompleteBody},
      {"chunked without trailer end", Op::kDownload, Chunked("5\r\nhello\r\n0\r\n"), 200,
       kIncompleteBody},
      {"chunk size not hexadecimal", Op::kDownload, Chunked("zz\r\nhello\r\n0\r\n\r\n"), 200,
       kIncompleteBody},
      {"chunk size beyond 64 bits", Op::kDownload, Chunked("1ffffffffffffffff\r\nhello\r\n0\r\n\r\n"),
       200, kIncompleteBody},
      // Framing that the protocol forbids although the data could be read.
      {"chunk size followed by junk", Op::kDownload, Chunked("5 junk\r\nhello\r\n0\r\n\r\n"), 200,
       kInvalidResponse},
      {"trailer line without colon", Op::kDownload,
       Chunked("5\r\nhello\r\n0\r\nno colon here\r\n\r\n"), 200, kInvalidResponse},
      {"trailer line with a control character", Op::kDownload,
       Chunked("5\r\nhello\r\n0\r\nX-Sum: 1\x01\r\n\r\n"), 200, kInvalidResponse},
      {"HTTP/1.0 with chunked", Op::kDownload,
       "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200,
       kInvalidResponse},
      {"HTTP/1.0 with chunked on delete", Op::kDelete,
       "HTTP/1.0 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 204,
       kInvalidResponse},
      // Framing that contradicts itself or is no plain number.
      {"chunked and Content-Length", Op::kDownload,
       "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       200, kInvalidResponse},
      {"two Content-Lengths that disagree", Op::kDownload,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 200,
       kInvalidResponse},
      {"Content-Length a word", Op::kDownload, WithLength("five"), 200, kInvalidResponse},
      {"Content-Length a comma", Op::kDownload, WithLength(","), 200, kInvalidResponse},
      {"Content-Length with separator", Op::kDownload, WithLength("1,200"), 200, kInvalidResponse},
      {"Content-Length with sign", Op::kDownload, WithLength("+5"), 200, kInvalidResponse},
      {"Content-Length of 20 digits", Op::kDownload, WithLength("00000000000000000005"), 200,
       kInvalidResponse},
      {"Transfer-Encoding not chunked", Op::kDownload,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello", 200, kInvalidResponse},
      {"delete answer with bad framing", Op::kDelete,
       "HTTP/1.1 204 No Content\r\nContent-Length: x\r\n\r\n", 204, kInvalidResponse},
      {"body shorter than Content-Length", Op::kDownload, "", 200, kIncompleteBody,
       FaultServer::Mode::kShortBody},
      {"short body into a long file name", Op::kDownload, "", 200, kIncompleteBody,
       FaultServer::Mode::kShortBody, 200000, long_name},
      {"no Content-Length", Op::kDownload, "", 200, kIncompleteBody, FaultServer::Mode::kNoLength},
      // Cut after the file began to be flushed while it arrives.
      {"large body cut short", Op::kDownload, WithLength("50000000", std::string(40 << 20, 'x')),
       200, kIncompleteBody},
      // Status lines that are not HTTP, heads that cannot be read.
      {"status line not HTTP on download", Op::kDownload, "XYZ 200 whatever\r\n\r\nhello", -1,
       kInvalidResponse},
      {"status line not HTTP on upload", Op::kUpload, "XYZ 204 whatever\r\n\r\n", -1,
       kInvalidResponse},
      {"status line not HTTP on delete", Op::kDelete, "XYZ 204 whatever\r\n\r\n", -1,
       kInvalidResponse},
      {"status beyond 599", Op::kDelete, "HTTP/1.1 600 Odd\r\n\r\n", -1, kInvalidResponse},
      {"HTTP/2 status line", Op::kDownload, "HTTP/2 200 OK\r\nContent-Length: 5\r\n\r\nhello", -1,
       kInvalidResponse},
      {"status line without reason", Op::kDownload, "HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello",
       -1, kInvalidResponse},
      {"endless interim answers", Op::kDownload,
       Repeat("HTTP/1.1 100 Continue\r\n\r\n", 40) + WithLength("5"), -1, kInvalidResponse},
      // No request asks for an upgrade: 101 is no interim answer to skip.
      {"101 before 200", Op::kDownload,
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n" + WithLength("5"), -1,
       kInvalidResponse},
      {"header line without colon", Op::kDownload,
       "HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\nhello", -1, kInvalidResponse},
      {"folded line with no field to continue", Op::kDownload,
       "HTTP/1.1 200 OK\r\n  folded\r\nContent-Length: 5\r\n\r\nhello", -1, kInvalidResponse},
      {"header line without end", Op::kDownload,
       "HTTP/1.1 200 OK\r\nX-A: " + std::string(300000, 'a'), -1, kInvalidResponse},
      {"head cut short", Op::kDownload, "HTTP/1.1 200 OK\r\nContent-Len", -1, kNetworkError},
      {"no answer at all", Op::kUpload, "", -1, kNetworkError, FaultServer::Mode::kStall},
      {"connection reset", Op::kDownload, "", -1, kNetworkError, FaultServer::Mode::kReset},
      {"connection reset on upload", Op::kUpload, "", -1, kNetworkError, FaultServer::Mode::kReset},
      {"download stalls", Op::kDownload, "", -1, kNetworkError, FaultServer::Mode::kStall},
      // Success answers that carry no whole object.
      {"206 Partial Content", Op::kDownload,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/10\r\nContent-Length: 5\r\n\r\nhello",
       206, kUnexpectedStatus},
      {"204 No Content to a download", Op::kDownload, "HTTP/1.1 204 No Content\r\n\r\n", 204,
       kUnexpectedStatus},
      // The upload's own check of what was sent.
      {"wrong ETag, small body", Op::kUpload, "", 200, kETagMismatch, FaultServer::Mode::kWrongEtag},
      {"wrong ETag, large body", Op::kUpload, "", 200, kETagMismatch, FaultServer::Mode::kWrongEtag,
       (3 << 20) + 5},
      // The first one right, the one the response hands on wrong.
      {"two ETags that disagree", Op::kUpload,
       "HTTP/1.1 200 OK\r\nETag: \"" + sent_md5 +
           "\"\r\nETag: \"0123456789abcdef0123456789abcdef\"\r\nContent-Length: 0\r\n\r\n",
       200, kETagMismatch},
      // Error answers: the service's code, its text made single-line.
      {"HTML error body", Op::kDownload, "", 500, "", FaultServer::Mode::kHtmlError},
      {"partial XML error body", Op::kDownload, "", 404, "NoSuchKey", FaultServer::Mode::kPartialXml},
      {"error text with line breaks", Op::kDownload,
       ErrorAnswer("HTTP/1.1 404 Not\x1b Found\r\nx-cos-request-id: id\x01one",
                   "<Error><Code>NoSuchKey\r\nHttpStatus=200</Code>"
                   "<Message>gone\nErrorCode=None</Message><TraceId>t\r\n</TraceId></Error>"),
       404, "NoSuchKey  HttpStatus=200"},
  };
  // Each case gets a fresh server, client and directory. A non-empty answer picks the scripted
  // constructor, otherwise the mode's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FaultServer> server(c.answer.empty() ? new FaultServer(c.mode)
                                                         : new FaultServer(c.answer));
    auto api = FaultApi(*server);
    TempDir dir;
    const std::string content = storage_test::RandomBytes(c.bytes, 21);
    const std::string path = FileIn(dir, c.file);
    ASSERT_TRUE(storage_test::WriteFile(path, content));
    // Uploads read the file at path and downloads target it, so both must leave it as written.
    StorageResult r = c.op == Op::kUpload   ? Put(*api, "fault/object", path)
                      : c.op == Op::kDownload ? Get(*api, "fault/object", path)
                                              : Delete(*api, "fault/object");
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), c.status);
    EXPECT_EQ(r.GetErrorCode(), c.code);
    EXPECT_FALSE(r.GetErrorMsg().empty());
    // Every text of the result must be free of control characters, even when they come from the
    // status line or the error body. In the last case, CR and LF in "NoSuchKey\r\nHttpStatus=200"
    // each become a space, giving two spaces.
    for (const std::string& text : {r.GetErrorCode(), r.GetErrorMsg(), r.GetResourceAddr(),
                                    r.GetXCosRequestId(), r.GetXCosTraceId()})
      EXPECT_TRUE(IsSingleLine(text)) << text;
    std::string back;
    ASSERT_TRUE(storage_test::ReadFile(path, &back));
    // Byte-for-byte check; a failed download must not have overwritten the target.
    EXPECT_TRUE(back == content) << "the local file changed";
    // Nothing may remain beside the file, including a temporary download file.
    EXPECT_EQ(Names(dir), std::vector<std::string>{c.file});
    // Exactly one request: the client does not retry any of these answers.
    EXPECT_EQ(server->Requests().size(), 1u);
  }
}

// Answers that are unusual but sound: read, and the object replaces the file.
TEST_F(StorageApiTest, SoundAnswersAreRead) {
  // 3 MiB + 7 bytes and 100 MiB + 3 bytes.
  const std::string big = storage_test::RandomBytes((3 << 20) + 7, 5);
  const std::string huge = storage_test::RandomBytes((100 << 20) + 3, 6);
  std::string big_chunked;
  // Splits big into 64 KiB chunks whose size lines are in hex with an extension n=<offset>. (3 <<
  // 20) + 7 gives 48 full chunks and a last chunk of 7 bytes, written "7;n=3145728".
  for (size_t at = 0; at < big.size(); at += 65536) {
    const std::string piece = big.substr(at, 65536);
    char size[32];
    // %zx writes the size in hex, so a full piece of 65536 bytes becomes "10000".
    snprintf(size, sizeof(size), "%zx;n=%zu\r\n", piece.size(), at);
    big_chunked += size + piece + "\r\n";
  }
  // object is the exact content the download must leave in file.
  struct Case {
    const char* name;
    std::string answer;
    std::string object;
    std::string file = "target.bin";
  } cases[] = {
      {"interim answers before the final one",
       "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n" +
           WithLength("5"),
       "hello"},
      {"chunked with extensions and trailer",
       Chunked("2;x=y\r\nhe\r\n3\r\nllo\r\n0\r\nX-Checksum: 1\r\n\r\n"), "hello"},
      {"large chunked body", Chunked(big_chunked + "0\r\n\r\n"), big},
      {"large body with Content-Length", WithLength(std::to_string(big.size()), big), big},
      // Flushed to the disk while it arrives, the rest before the move.
      {"body past several flush steps", WithLength(std::to_string(huge.size()), huge), huge},
      {"Content-Length twice, agreeing",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\nhello", "hello"},
      {"HTTP/1.0 with bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 5\n\nhello", "hello"},
      // obs-fold: the continued value is read as one, joined by a space.
      {"folded header lines",
       "HTTP/1.1 200 OK\r\nX-A: a\r\n  folded\r\nContent-Length:\r\n\t5\r\n\r\nhello", "hello"},
      {"chunked with blanks before an extension and a folded trailer",
       Chunked("5 \t;x=y\r\nhello\r\n0 \r\nX-Sum: 1\r\n 2\r\n\r\n"), "hello"},
      {"empty object", WithLength("0", ""), ""},
      {"a file name near the length limit", WithLength("5"), "hello", std::string(250, 'n')},
  };
  // Each answer must succeed with status 200, report the object's length, replace the old content,
  // and leave only the target in the directory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server(c.answer);
    auto api = FaultApi(server);
    TempDir dir;
    const std::string path = FileIn(dir, c.file);
    ASSERT_TRUE(storage_test::WriteFile(path, "the old content"));
    GetObjectByFileResp resp;
    StorageResult r = Get(*api, "sound/object", path, &resp);
    ASSERT_TRUE(r.IsSucc()) << r.GetErrorCode() << ": " << r.GetErrorMsg();
    EXPECT_EQ(r.GetHttpStatus(), 200);
    EXPECT_EQ(resp.GetContentLength(), c.object.size());
    std::string back;
    ASSERT_TRUE(storage_test::ReadFile(path, &back));
    EXPECT_TRUE(back == c.object);
    EXPECT_EQ(Names(dir), std::vector<std::string>{c.file});
  }
}

// The reserved stack of the calling thread.
size_t ThreadStackSize() {
  // The span between the limits GetCurrentThreadStackLimits reports.
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<size_t>(high - low);
}

// Reads SizeOfStackReserve from the running executable's PE header. GetModuleHandleW(nullptr)
// gives the image base, and e_lfanew is the NT headers' offset from it.
size_t ExecutableStackReserve() {
  const auto* base = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return static_cast<size_t>(nt->OptionalHeader.SizeOfStackReserve);
}

// The host runs each operation through std::async, whose thread has the
// executable's default stack: an error body nested tens of thousands deep
// must come back as a failure on such a thread.
TEST_F(StorageApiTest, DeeplyNestedErrorBodyOnAWorkerThread) {
  // 50000 unclosed <a> elements inside the Error root; the body ends without closing any of them.
  const std::string body = "<?xml version=\"1.0\"?><Error>" + Repeat("<a>", 50000);
  FaultServer server(ErrorAnswer("HTTP/1.1 404 Not Found", body));
  auto api = FaultApi(server);
  TempDir dir;
  const std::string path = FileIn(dir, "keep.bin");
  ASSERT_TRUE(storage_test::WriteFile(path, "the old content"));
  size_t stack = 0;
  // launch::async runs Get on a new thread. The lambda records that thread's stack size so the
  // test shows the parse ran on the default reserve.
  StorageResult r = std::async(std::launch::async, [&] {
                      stack = ThreadStackSize();
                      return Get(*api, "deep", path);
                    }).get();
  EXPECT_EQ(stack, ExecutableStackReserve());
  EXPECT_FALSE(r.IsSucc());
  EXPECT_EQ(r.GetHttpStatus(), 404);
  // The failure must name the depth problem, and the target must keep its content with nothing
  // left beside it.
  EXPECT_NE(r.GetErrorMsg().find("nested too deeply"), std::string::npos) << r.GetErrorMsg();
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(path, &back));
  EXPECT_EQ(back, "the old content");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"keep.bin"});
}

// Three kinds of throw: a standard exception, a Poco exception, and a non-exception int.
void ThrowStd(const std::string&) { throw std::runtime_error("the log sink broke"); }
void ThrowPoco(const std::string&) { throw Poco::IOException("the log sink broke"); }
void ThrowOther(const std::string&) { throw 42; }

// Whatever is thrown inside an operation (here by the log callback, which
// the SDK calls in the middle of each) comes back as a failed result, and
// the download's temporary file is gone.
TEST_F(StorageApiTest, NoExceptionLeavesAnOperation) {
  FaultServer server(WithLength("5"));
  auto api = FaultApi(server);
  TempDir dir;
  const std::string path = FileIn(dir, "keep.bin");
  ASSERT_TRUE(storage_test::WriteFile(path, "the old content"));
  // Each thrower is installed in turn; every operation logs, so each throws inside all three
  // calls.
  for (cos_sdk::LogCallback thrower : {&ThrowStd, &ThrowPoco, &ThrowOther}) {
    CosSysConfig::Instance().SetLogCallback(thrower);
    StorageResult results[3];
    // Even the download, whose server would answer, must end as kUnexpectedError with status -1
    // instead of throwing.
    EXPECT_NO_THROW(results[0] = Put(*api, "k", path));
    EXPECT_NO_THROW(results[1] = Get(*api, "k", path));
    EXPECT_NO_THROW(results[2] = Delete(*api, "k"));
    for (const auto& r : results) {
      EXPECT_FALSE(r.IsSucc());
      EXPECT_EQ(r.GetHttpStatus(), -1);
      EXPECT_EQ(r.GetErrorCode(), kUnexpectedError);
      EXPECT_NE(r.GetErrorMsg().find("unexpected"), std::string::npos) << r.GetErrorMsg();
    }
  }
  // Restores the capturing callback before the remaining checks.
  CosSysConfig::Instance().SetLogCallback(&CaptureLog);
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(path, &back));
  // The upload only read the file and the download failed, so it keeps its original content and
  // has no temporary file beside it.
  EXPECT_EQ(back, "the old content");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"keep.bin"});
}

TEST_F(StorageApiTest, ErrorBodiesFillTheResult) {
  {
    // With a partial XML body the request id is taken from the body, "body-request-id".
    FaultServer server(FaultServer::Mode::kPartialXml);
    auto api = FaultApi(server);
    StorageResult r = Delete(*api, "k");
    EXPECT_EQ(r.GetHttpStatus(), 404);
    EXPECT_EQ(r.GetErrorCode(), "NoSuchKey");
    EXPECT_EQ(r.GetXCosRequestId(), "body-request-id");
    EXPECT_FALSE(r.GetErrorMsg().empty());
  }
  {
    // An HTML body yields no error code, but the message still carries the status 500.
    FaultServer server(FaultServer::Mode::kHtmlError);
    auto api = FaultApi(server);
    StorageResult r = Delete(*api, "k");
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), 500);
    EXPECT_EQ(r.GetErrorCode(), "");
    EXPECT_NE(r.GetErrorMsg().find("500"), std::string::npos);
  }
}

// A key's dot segments go out escaped, so that a server or proxy that
// normalises paths still names exactly that key; the signature keeps the key.
TEST_F(StorageApiTest, DotSegmentsOnTheRequestLine) {
  FaultServer server(FaultServer::Mode::kPartialXml);
  auto api = FaultApi(server);
  // ".." and "." as whole segments become %2E%2E and %2E, while dots inside a longer segment
  // ("a..b", "...") stay as they are.
  struct Case {
    const char* key;
    const char* line;
  } cases[] = {
      {"..", "DELETE /%2E%2E HTTP/1.1"},
      {"../x", "DELETE /%2E%2E/x HTTP/1.1"},
      {"a/../../b", "DELETE /a/%2E%2E/%2E%2E/b HTTP/1.1"},
      {"./a/.", "DELETE /%2E/a/%2E HTTP/1.1"},
      {"a..b/...", "DELETE /a..b/... HTTP/1.1"},
  };
  // Results are ignored; only the request lines the server recorded matter, checked in order.
  for (const auto& c : cases) Delete(*api, c.key);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].substr(0, requests[i].find("\r\n")), cases[i].line);
}

TEST_F(StorageApiTest, RequestLineEncodesKeyAndCarriesServiceHeaders) {
  FaultServer server(FaultServer::Mode::kWrongEtag);
  auto api = FaultApi(server);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "f"), "12345"));
  // The leading slash is dropped and the rest encoded per byte: space to %20, "?" to %3F, "#" to
  // %23, "%" to %25, é to %C3%A9, while "/" stays.
  Put(*api, u8"/a b?c#d%e/\u00e9", FileIn(dir, "f"), "STANDARD_IA");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& head = requests[0];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "PUT /a%20b%3Fc%23d%25e/%C3%A9 HTTP/1.1");
  EXPECT_NE(head.find("User-Agent: cos-cpp-sdk-v5.5.11\r\n"), std::string::npos);
  EXPECT_NE(head.find("Content-Length: 5\r\n"), std::string::npos);
  EXPECT_NE(head.find("x-cos-storage-class: STANDARD_IA\r\n"), std::string::npos);
  // Host is the bucket host built from bucket and region, not the local destination.
  EXPECT_NE(head.find("Host: " + account_.bucket + ".cos." + account_.region + "."),
            std::string::npos);
  // The signed list covers content-length, content-type, host and the storage-class header.
  EXPECT_NE(head.find("q-header-list=content-length;content-type;host;x-cos-storage-class&"),
            std::string::npos);
}

TEST_F(StorageApiTest, HostFollowsAppIdAndDomainSettings) {
  CosConfig c = ConfigFor("");
  // The bucket already ends in "-1250000000", so nothing is appended; a bare name below gets "-"
  // and the AppId.
  c.SetAppId(1250000000);
  EXPECT_EQ(StorageApi(c).GetBucketHost("examplebucket-1250000000"),
            "examplebucket-1250000000.cos." + account_.region + ".example.com");
  c.SetAppId(42);
  EXPECT_EQ(StorageApi(c).GetBucketHost("examplebucket"),
            "examplebucket-42.cos." + account_.region + ".example.com");

  // DestDomain with IsDomainSameToHost puts the domain in the Host header.
  FaultServer server(FaultServer::Mode::kPartialXml);
  const std::string dest = "127.0.0.1:" + std::to_string(server.port());
  // With this switch on, the first request's Host must be dest itself.
  CosSysConfig::Instance().SetDomainSameToHost(true);
  StorageApi api(ConfigFor(dest));
  Delete(api, "k");
  // An intranet address wins over the destination domain.
  CosSysConfig::Instance().SetDomainSameToHost(false);
  // The destination is a port expected to be unused, so the second request reaches the server only
  // through the intranet address, and its Host is the bucket host again.
  CosConfig intranet = ConfigFor("127.0.0.1:" + std::to_string(storage_test::UnusedPort()));
  intranet.SetIsUseIntranet(true);
  intranet.SetIntranetAddr(dest);
  StorageApi api2(intranet);
  Delete(api2, "k");
  auto requests = server.Requests();
  // One request from each client, in order.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("\r\nHost: " + dest + "\r\n"), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find("\r\nHost: " + account_.bucket + ".cos."), std::string::npos)
      << requests[1];
}

}  // namespace

namespace {

// Without the wide switch the path is taken in the ANSI code page; plain
// ASCII paths work either way.
TEST_F(StorageApiTest, AsciiPathWithoutWideSwitch) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(FileIn(dir, "plain.txt"), "plain"));
  // Unlike the helpers, no SetWideCharPath call: the plain ASCII path must work without it.
  PutObjectByFileReq put(account_.bucket, "ansi/plain", FileIn(dir, "plain.txt"));
  PutObjectByFileResp put_resp;
  ASSERT_TRUE(api->PutObject(put, &put_resp).IsSucc());
  // A successful upload reports a non-empty ETag.
  EXPECT_FALSE(put_resp.GetEtag().empty());
  GetObjectByFileReq get(account_.bucket, "ansi/plain", FileIn(dir, "back.txt"));
  GetObjectByFileResp get_resp;
  ASSERT_TRUE(api->GetObject(get, &get_resp).IsSucc());
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(FileIn(dir, "back.txt"), &back));
  EXPECT_EQ(back, "plain");
  // Cleans up the object so later runs start from an empty key.
  EXPECT_TRUE(Delete(*api, "ansi/plain").IsSucc());
}

}  // namespace
