#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Poco/AutoPtr.h"
#include "Poco/DOM/DOMParser.h"
#include "Poco/DOM/Document.h"
#include "Poco/DOM/Element.h"
#include "Poco/DOM/NodeList.h"
#include "Poco/Net/HTTPClientSession.h"
#include "Poco/Net/HTTPRequest.h"
#include "Poco/Net/HTTPResponse.h"
#include "cos_config.h"
#include "cos_sign.h"
#include "cos_sysconfig.h"
#include "storage_api.h"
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
using storage_test::FaultServer;
using storage_test::TempDir;

std::mutex g_log_mutex;
std::vector<std::string> g_log;

void CaptureLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.push_back(line);
}

class StorageApiTest : public ::testing::Test {
 protected:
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
      EXPECT_EQ(line.find(account_.secret_key), std::string::npos) << line;
      EXPECT_EQ(line.find("q-signature"), std::string::npos) << line;
    }
    CosSysConfig::Instance().ResetForTesting();
  }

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
    if (resp_out) *resp_out = resp;
    return r;
  }

  StorageResult Delete(StorageApi& api, const std::string& key) {
    DeleteObjectReq req(account_.bucket, key);
    DeleteObjectResp resp;
    return api.DeleteObject(req, &resp);
  }

  // Keys stored under `prefix`, as the server lists them.
  std::vector<std::string> ListKeys(const std::string& prefix) {
    std::vector<std::string> keys;
    const int port = storage_test::ObjectServerPort();
    CosConfig c = ConfigFor("");
    StorageApi api(c);
    const std::string host = api.GetBucketHost(account_.bucket);
    std::map<std::string, std::string> params = {{"prefix", prefix}};
    std::map<std::string, std::string> headers = {{"Host", host}};
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
    Poco::Net::HTTPRequest request("GET", "/?prefix=" + cos_sdk::CosSign::UrlEncode(prefix),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Host", host);
    request.set("Authorization", cos_sdk::CosSign::Sign(account_.secret_id, account_.secret_key,
                                                        "GET", "/", params, headers, 60));
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_OK) << body;
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> doc = parser.parseString(body);
    Poco::AutoPtr<Poco::XML::NodeList> list = doc->getElementsByTagName("Key");
    for (unsigned long i = 0; i < list->length(); ++i) keys.push_back(list->item(i)->innerText());
    return keys;
  }

  storage_test::TestAccount account_;
};

#define REQUIRE_SERVER(api)                                                    \
  ASSERT_TRUE(api) << "the object server is not running: run these tests " \
                      "through ctest (fixture object_server)"

TEST_F(StorageApiTest, UploadDownloadDeleteRoundTrip) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  const std::string content = storage_test::RandomBytes(3 * 1024 * 1024 + 17, 7);
  ASSERT_TRUE(storage_test::WriteFile(dir.File("up.bin"), content));

  StorageResult put = Put(*api, "round/trip.bin", dir.File("up.bin"));
  ASSERT_TRUE(put.IsSucc()) << put.GetErrorMsg();
  EXPECT_EQ(put.GetHttpStatus(), 200);
  EXPECT_FALSE(put.GetXCosRequestId().empty());

  GetObjectByFileResp resp;
  StorageResult get = Get(*api, "round/trip.bin", dir.File("down.bin"), &resp);
  ASSERT_TRUE(get.IsSucc()) << get.GetErrorMsg();
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(dir.File("down.bin"), &back));
  EXPECT_TRUE(back == content);
  EXPECT_EQ(resp.GetContentLength(), content.size());

  StorageResult del = Delete(*api, "round/trip.bin");
  EXPECT_TRUE(del.IsSucc()) << del.GetErrorMsg();
  EXPECT_EQ(del.GetHttpStatus(), 204);

  StorageResult gone = Get(*api, "round/trip.bin", dir.File("again.bin"));
  EXPECT_FALSE(gone.IsSucc());
  EXPECT_EQ(gone.GetHttpStatus(), 404);
  EXPECT_EQ(gone.GetErrorCode(), "NoSuchKey");
  EXPECT_FALSE(gone.GetErrorMsg().empty());
  EXPECT_FALSE(gone.GetXCosRequestId().empty());
  EXPECT_FALSE(gone.GetXCosTraceId().empty());
  EXPECT_NE(gone.GetResourceAddr().find("round/trip.bin"), std::string::npos);
  EXPECT_FALSE(storage_test::Exists(dir.File("again.bin")));
  // Nothing left beside the target either.
  std::vector<std::string> left = dir.List();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"down.bin", "up.bin"}));
}

TEST_F(StorageApiTest, EmptyFileRoundTrip) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(dir.File("empty"), ""));
  ASSERT_TRUE(Put(*api, "empty-object", dir.File("empty")).IsSucc());
  ASSERT_TRUE(storage_test::WriteFile(dir.File("target"), "old content"));
  StorageResult get = Get(*api, "empty-object", dir.File("target"));
  ASSERT_TRUE(get.IsSucc()) << get.GetErrorMsg();
  std::string back = "x";
  ASSERT_TRUE(storage_test::ReadFile(dir.File("target"), &back));
  EXPECT_EQ(back, "");
  EXPECT_TRUE(Delete(*api, "empty-object").IsSucc());
}

// Each key is stored, listed, fetched and deleted under exactly its name.
TEST_F(StorageApiTest, KeysThatNeedEncodingAreStoredUnderTheirName) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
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
    const std::string src = dir.File("src" + std::to_string(i));
    ASSERT_TRUE(storage_test::WriteFile(src, content));
    StorageResult put = Put(*api, c.key, src);
    ASSERT_TRUE(put.IsSucc()) << put.GetErrorMsg();
    std::vector<std::string> listed = ListKeys(c.stored);
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.stored), listed.end());
    const std::string dst = dir.File("dst" + std::to_string(i));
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
  EXPECT_EQ(PutObjectByFileReq("b", "/a/b").GetObjectName(), "a/b");
  EXPECT_EQ(GetObjectByFileReq("b", "//a").GetObjectName(), "/a");
  EXPECT_EQ(DeleteObjectReq("b", "/").GetObjectName(), "");
  EXPECT_EQ(DeleteObjectReq("b", "a/").GetObjectName(), "a/");
  // An empty local path names the key in the current directory.
  EXPECT_EQ(GetObjectByFileReq("b", "/dir/x.txt").GetLocalFilePath(), "./dir/x.txt");
  EXPECT_EQ(PutObjectByFileReq("b", "x.txt", "C:\\y").GetLocalFilePath(), "C:\\y");
}

TEST_F(StorageApiTest, StorageClassIsStored) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(dir.File("ia"), "infrequent"));
  ASSERT_TRUE(Put(*api, "classes/ia", dir.File("ia"), "STANDARD_IA").IsSucc());
  GetObjectByFileResp resp;
  ASSERT_TRUE(Get(*api, "classes/ia", dir.File("back"), &resp).IsSucc());
  EXPECT_EQ(resp.GetHeader("x-cos-storage-class"), "STANDARD_IA");
  EXPECT_TRUE(Delete(*api, "classes/ia").IsSucc());
}

TEST_F(StorageApiTest, NonAsciiLocalPaths) {
  auto api = ServerApi();
  REQUIRE_SERVER(api);
  TempDir dir;
  const std::string sub = dir.File(u8"\u6587\u4ef6\u5939 \u00e9t\u00e9");
  ASSERT_TRUE(CreateDirectoryW(storage_test::Wide(sub).c_str(), nullptr));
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
  auto bad = ServerApi("not-the-secret-key-of-the-account");
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(dir.File("f"), "payload"));
  ASSERT_TRUE(Put(*good, "secret/obj", dir.File("f")).IsSucc());

  StorageResult put = Put(*bad, "secret/other", dir.File("f"));
  EXPECT_FALSE(put.IsSucc());
  EXPECT_EQ(put.GetHttpStatus(), 403);
  EXPECT_EQ(put.GetErrorCode(), "SignatureDoesNotMatch");
  EXPECT_FALSE(put.GetXCosRequestId().empty());
  EXPECT_FALSE(put.GetXCosTraceId().empty());
  // A body larger than the socket buffers: the refusal still comes through.
  ASSERT_TRUE(storage_test::WriteFile(dir.File("big"), storage_test::RandomBytes(24 << 20, 5)));
  StorageResult big = Put(*bad, "secret/big", dir.File("big"));
  EXPECT_FALSE(big.IsSucc());
  EXPECT_EQ(big.GetHttpStatus(), 403);
  EXPECT_EQ(big.GetErrorCode(), "SignatureDoesNotMatch");
  DeleteFileW(storage_test::Wide(dir.File("big")).c_str());

  ASSERT_TRUE(storage_test::WriteFile(dir.File("keep"), "existing"));
  StorageResult get = Get(*bad, "secret/obj", dir.File("keep"));
  EXPECT_FALSE(get.IsSucc());
  EXPECT_EQ(get.GetHttpStatus(), 403);
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(dir.File("keep"), &back));
  EXPECT_EQ(back, "existing");
  EXPECT_EQ(dir.List().size(), 2u);

  StorageResult del = Delete(*bad, "secret/obj");
  EXPECT_FALSE(del.IsSucc());
  EXPECT_EQ(del.GetHttpStatus(), 403);
  EXPECT_TRUE(Delete(*good, "secret/obj").IsSucc());
}

TEST_F(StorageApiTest, UnknownAccessKeyIsRefused) {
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
  ASSERT_TRUE(storage_test::WriteFile(dir.File("keep.txt"), "precious"));
  StorageResult r = Get(*api, "no/such/key", dir.File("keep.txt"));
  EXPECT_FALSE(r.IsSucc());
  EXPECT_EQ(r.GetHttpStatus(), 404);
  EXPECT_EQ(r.GetErrorCode(), "NoSuchKey");
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(dir.File("keep.txt"), &back));
  EXPECT_EQ(back, "precious");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.txt"});
}

// Refused before any request: status -1 and a message of the SDK's own.
TEST_F(StorageApiTest, LocalProblemsFailWithoutRequest) {
  FaultServer server(FaultServer::Mode::kWrongEtag);  // would answer anything
  auto api = FaultApi(server);
  TempDir dir;
  struct Case {
    const char* name;
    StorageResult result;
  } cases[] = {
      {"upload of missing file", Put(*api, "k", dir.File("missing.bin"))},
      {"download into missing folder", Get(*api, "k", dir.File("no-folder\\x.bin"))},
      {"download of empty key", Get(*api, "", dir.File("x.bin"))},
      {"download of slash key", Get(*api, "/", dir.File("x.bin"))},
      {"delete of empty key", Delete(*api, "")},
      {"delete of slash key", Delete(*api, "/")},
      {"upload of invalid UTF-8 path", Put(*api, "k", dir.File("bad\xff\xfe"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result.IsSucc());
    EXPECT_EQ(c.result.GetHttpStatus(), -1);
    EXPECT_FALSE(c.result.GetErrorMsg().empty());
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(dir.List().empty());
}

TEST_F(StorageApiTest, NothingListening) {
  CosSysConfig::Instance().SetConnTimeoutInms(2000);
  StorageApi api(ConfigFor("127.0.0.1:" + std::to_string(storage_test::UnusedPort())));
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(dir.File("f"), "data"));
  ASSERT_TRUE(storage_test::WriteFile(dir.File("keep"), "old"));
  StorageResult results[] = {Put(api, "k", dir.File("f")), Get(api, "k", dir.File("keep")),
                             Delete(api, "k")};
  for (const auto& r : results) {
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), -1);
    EXPECT_FALSE(r.GetErrorMsg().empty());
  }
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(dir.File("keep"), &back));
  EXPECT_EQ(back, "old");
  EXPECT_EQ(dir.List().size(), 2u);
}

TEST_F(StorageApiTest, UnusableDestinationIsRefused) {
  for (const char* dest : {"127.0.0.1:notaport", "127.0.0.1:0", "127.0.0.1:70000", ":80", "a:b:c"}) {
    SCOPED_TRACE(dest);
    StorageApi api(ConfigFor(dest));
    StorageResult r = Delete(api, "k");
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), -1);
    EXPECT_FALSE(r.GetErrorMsg().empty());
  }
}

// Download faults: the result fails and an existing file stays as it was.
TEST_F(StorageApiTest, DownloadFaultsLeaveExistingFileIntact) {
  CosSysConfig::Instance().SetRecvTimeoutInms(1000);
  struct Case {
    FaultServer::Mode mode;
    int status;
  } cases[] = {
      {FaultServer::Mode::kShortBody, 200}, {FaultServer::Mode::kNoLength, 200},
      {FaultServer::Mode::kStall, -1},
      {FaultServer::Mode::kReset, -1},      {FaultServer::Mode::kHtmlError, 500},
      {FaultServer::Mode::kPartialXml, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    FaultServer server(c.mode);
    auto api = FaultApi(server);
    TempDir dir;
    ASSERT_TRUE(storage_test::WriteFile(dir.File("keep.bin"), "the old content"));
    StorageResult r = Get(*api, "fault/object", dir.File("keep.bin"));
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), c.status);
    EXPECT_FALSE(r.GetErrorMsg().empty());
    std::string back;
    ASSERT_TRUE(storage_test::ReadFile(dir.File("keep.bin"), &back));
    EXPECT_EQ(back, "the old content");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.bin"});
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST_F(StorageApiTest, ErrorBodiesFillTheResult) {
  {
    FaultServer server(FaultServer::Mode::kPartialXml);
    auto api = FaultApi(server);
    StorageResult r = Delete(*api, "k");
    EXPECT_EQ(r.GetHttpStatus(), 404);
    EXPECT_EQ(r.GetErrorCode(), "NoSuchKey");
    EXPECT_EQ(r.GetXCosRequestId(), "body-request-id");
    EXPECT_FALSE(r.GetErrorMsg().empty());
  }
  {
    FaultServer server(FaultServer::Mode::kHtmlError);
    auto api = FaultApi(server);
    StorageResult r = Delete(*api, "k");
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), 500);
    EXPECT_EQ(r.GetErrorCode(), "");
    EXPECT_NE(r.GetErrorMsg().find("500"), std::string::npos);
  }
}

TEST_F(StorageApiTest, UploadFaults) {
  CosSysConfig::Instance().SetRecvTimeoutInms(1000);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(dir.File("f"), storage_test::RandomBytes(200000, 9)));
  struct Case {
    FaultServer::Mode mode;
    int status;
  } cases[] = {
      {FaultServer::Mode::kWrongEtag, 200},
      {FaultServer::Mode::kStall, -1},
      {FaultServer::Mode::kReset, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    FaultServer server(c.mode);
    auto api = FaultApi(server);
    StorageResult r = Put(*api, "fault/up", dir.File("f"));
    EXPECT_FALSE(r.IsSucc());
    EXPECT_EQ(r.GetHttpStatus(), c.status);
    EXPECT_FALSE(r.GetErrorMsg().empty());
  }
}

TEST_F(StorageApiTest, RequestLineEncodesKeyAndCarriesServiceHeaders) {
  FaultServer server(FaultServer::Mode::kWrongEtag);
  auto api = FaultApi(server);
  TempDir dir;
  ASSERT_TRUE(storage_test::WriteFile(dir.File("f"), "12345"));
  Put(*api, u8"/a b?c#d%e/\u00e9", dir.File("f"), "STANDARD_IA");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& head = requests[0];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "PUT /a%20b%3Fc%23d%25e/%C3%A9 HTTP/1.1");
  EXPECT_NE(head.find("User-Agent: cos-cpp-sdk-v5.5.11\r\n"), std::string::npos);
  EXPECT_NE(head.find("Content-Length: 5\r\n"), std::string::npos);
  EXPECT_NE(head.find("x-cos-storage-class: STANDARD_IA\r\n"), std::string::npos);
  EXPECT_NE(head.find("Host: " + account_.bucket + ".cos." + account_.region + "."),
            std::string::npos);
  EXPECT_NE(head.find("q-header-list=content-length;content-type;host;x-cos-storage-class&"),
            std::string::npos);
}

TEST_F(StorageApiTest, HostFollowsAppIdAndDomainSettings) {
  CosConfig c = ConfigFor("");
  c.SetAppId(1250000000);
  EXPECT_EQ(StorageApi(c).GetBucketHost("examplebucket-1250000000"),
            "examplebucket-1250000000.cos." + account_.region + ".example.com");
  c.SetAppId(42);
  EXPECT_EQ(StorageApi(c).GetBucketHost("examplebucket"),
            "examplebucket-42.cos." + account_.region + ".example.com");

  // DestDomain with IsDomainSameToHost puts the domain in the Host header.
  FaultServer server(FaultServer::Mode::kPartialXml);
  const std::string dest = "127.0.0.1:" + std::to_string(server.port());
  CosSysConfig::Instance().SetDomainSameToHost(true);
  StorageApi api(ConfigFor(dest));
  Delete(api, "k");
  // An intranet address wins over the destination domain.
  CosSysConfig::Instance().SetDomainSameToHost(false);
  CosConfig intranet = ConfigFor("127.0.0.1:" + std::to_string(storage_test::UnusedPort()));
  intranet.SetIsUseIntranet(true);
  intranet.SetIntranetAddr(dest);
  StorageApi api2(intranet);
  Delete(api2, "k");
  auto requests = server.Requests();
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
  ASSERT_TRUE(storage_test::WriteFile(dir.File("plain.txt"), "plain"));
  PutObjectByFileReq put(account_.bucket, "ansi/plain", dir.File("plain.txt"));
  PutObjectByFileResp put_resp;
  ASSERT_TRUE(api->PutObject(put, &put_resp).IsSucc());
  EXPECT_FALSE(put_resp.GetEtag().empty());
  GetObjectByFileReq get(account_.bucket, "ansi/plain", dir.File("back.txt"));
  GetObjectByFileResp get_resp;
  ASSERT_TRUE(api->GetObject(get, &get_resp).IsSucc());
  std::string back;
  ASSERT_TRUE(storage_test::ReadFile(dir.File("back.txt"), &back));
  EXPECT_EQ(back, "plain");
  EXPECT_TRUE(Delete(*api, "ansi/plain").IsSucc());
}

}  // namespace
