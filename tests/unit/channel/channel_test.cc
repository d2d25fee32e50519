// "app.channel" end to end inside one process: the Dart side is played through
// the engine stub, the storage operations go to the local object server.

#include <gtest/gtest.h>
#include <windows.h>

#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_channel.h"
#include "flutter_windows_stub.h"
#include "object_storage_client.h"
#include "temp_dir.h"
#include "wire.h"
#include "velmora_settings.h"

namespace {

namespace fs = std::filesystem;
using engine_stub::Event;
using engine_stub::EventKind;
using flutter::EncodableMap;
using flutter::EncodableValue;
using wire::Bool;
using wire::Bytes;
using wire::Call;
using wire::Int;
using wire::List;
using wire::Map;
using wire::Null;
using wire::Str;

// Success envelopes carrying a bool: the answers every handled call is expected to get, true or
// false.
const Bytes kReplyTrue = wire::SuccessEnvelope(Bool(true));
const Bytes kReplyFalse = wire::SuccessEnvelope(Bool(false));

// Built from build-time macros; the key is appended exactly as given, unescaped, so key "a b" ends
// the URL with "/a b".
std::string AccessUrl(const std::string& key) {
  return std::string("https://") + VELMORA_BUCKET_NAME + ".cos." + VELMORA_TEST_REGION + "." +
         VELMORA_SERVICE_DOMAIN + "/" + key;
}

// The completion calls as they must stand on the wire: entries in key order.
Bytes UploadCompletion(const std::string& url, const std::string& path,
                       const std::string& identifier) {
  // The expected bytes are compared whole, so a wrong entry order or an extra entry fails the test
  // as surely as a wrong value.
  return Call("uploadFileCompletionHandle", Map({{Str("accessUrl"), Str(url)},
                                                 {Str("identifier"), Str(identifier)},
                                                 {Str("path"), Str(path)}}));
}
Bytes DownloadCompletion(bool success, const std::string& path, const std::string& identifier) {
  return Call("downloadFileCompletionHandle", Map({{Str("identifier"), Str(identifier)},
                                                   {Str("path"), Str(path)},
                                                   {Str("success"), Bool(success)}}));
}
Bytes DeleteCompletion(bool success) {
  return Call("deleteFileCompletionHandle", Map({{Str("success"), Bool(success)}}));
}

// Argument maps put path before identifier, unlike the completion maps, so a handler that depended
// on entry order would fail here.
Bytes PathAndKey(const std::string& path, const std::string& identifier) {
  return Map({{Str("path"), Str(path)}, {Str("identifier"), Str(identifier)}});
}
Bytes KeyOnly(const std::string& identifier) { return Map({{Str("identifier"), Str(identifier)}}); }

// What the Dart side saw of one call: the host's messages and answers, in order.
struct Exchange {
  engine_stub::Delivery delivery;
  std::vector<Event> traffic;
};

// The event log is cleared first so the traffic holds this call alone; only sent messages and
// responses are kept, dropping other kinds such as handler installs.
Exchange Send(const std::string& method, const Bytes& arguments) {
  engine_stub::ClearEvents();
  Exchange exchange;
  exchange.delivery = engine_stub::DeliverMessage(kChannelName, Call(method, arguments));
  for (const Event& event : engine_stub::Events()) {
    if (event.kind == EventKind::kMessageSent || event.kind == EventKind::kResponseSent) {
      exchange.traffic.push_back(event);
    }
  }
  return exchange;
}

// The call was answered with `reply`, right after the one completion call.
void ExpectCompletionThenReply(const Exchange& exchange, const Bytes& completion,
                               const Bytes& reply) {
  // The dispatcher must have been installed and must have answered before the reply bytes mean
  // anything.
  ASSERT_TRUE(exchange.delivery.had_handler);
  ASSERT_TRUE(exchange.delivery.answered);
  EXPECT_EQ(exchange.delivery.response, reply);
  // Exactly two events: the completion as a message that expects no reply, then the response,
  // never the other way round.
  ASSERT_EQ(exchange.traffic.size(), 2u);
  EXPECT_EQ(exchange.traffic[0].kind, EventKind::kMessageSent);
  EXPECT_EQ(exchange.traffic[0].channel, kChannelName);
  EXPECT_FALSE(exchange.traffic[0].expects_reply);
  EXPECT_EQ(exchange.traffic[0].bytes, completion);
  EXPECT_EQ(exchange.traffic[1].kind, EventKind::kResponseSent);
  EXPECT_EQ(exchange.traffic[1].bytes, reply);
}

// Binary mode on both sides keeps CR LF and zero bytes as they are, which the round-trip content
// relies on.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Paths travel over the channel as UTF-8 strings, so the expected completions are built from the
// same bytes.
std::string Utf8(const fs::path& path) { return path.u8string(); }

class ChannelTest : public ::testing::Test {
 protected:
  // The stub is reset before the controller is made, so the event log starts with this test's own
  // handler install.
  void SetUp() override {
    engine_stub::Reset();
    controller_ = std::make_unique<flutter::FlutterViewController>(
        480, 960, flutter::DartProject(L"data"));
    ASSERT_NE(controller_->engine(), nullptr);
    // The channel object is shared across tests, so it is pointed at this test's fresh controller
    // each time.
    AppChannel::GetInstance()->Initialize(controller_.get());

    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // Parallel test processes share the server.
    unique_ = name + "-" + std::to_string(GetCurrentProcessId());
  }

  // The counting factory captures this, so it is cleared before the fixture goes; nullptr puts the
  // real client back for the next test.
  void TearDown() override {
    SetStorageClientFactory(nullptr);
    controller_.reset();
  }

  // No folder shared between tests: the server's store races creating one.
  std::string Key(const std::string& leaf) const { return "channel-" + unique_ + "/" + leaf; }

  // Counts the clients the workers build, and where, then builds a real one.
  void CountClients() {
    // Runs wherever the channel builds a client; the tests assert that is never the test thread,
    // hence the atomic count.
    SetStorageClientFactory([this] {
      clients_built_++;
      worker_threads_.push_back(std::this_thread::get_id());
      // The platform thread is blocked meanwhile, so the log is not moving.
      responses_when_built_.push_back(
          engine_stub::EventsOfKind(EventKind::kResponseSent).size());
      return std::make_unique<ObjectStorageClient>();
    });
  }

  // Created in SetUp and destroyed in TearDown, so each test has its own engine.
  std::unique_ptr<flutter::FlutterViewController> controller_;
  std::string unique_;
  velmora_test::TempDir temp_;
  // Declared after temp_, so the folder exists before its path is copied here.
  const fs::path dir_ = temp_.path();
  // Atomic because it is bumped on a worker thread and read on the test thread.
  std::atomic<int> clients_built_{0};
  // Filled by the factory, one entry per client built, and read only after the call has returned.
  std::vector<std::thread::id> worker_threads_;
  // Number of replies already sent when each client was built; shows whether an operation began
  // before the previous call was answered.
  std::vector<size_t> responses_when_built_;
};

// ---------------------------------------------------------------- transfers

TEST_F(ChannelTest, UploadDownloadDeleteRoundTrip) {
  const fs::path source = dir_ / "source.bin";
  // The explicit length 25 keeps the CR LF and the zero byte inside the string; with 70000 filler
  // bytes the file holds 70025 bytes.
  const std::string content = std::string("velmora channel\r\n\0binary", 25) + std::string(70000, 'x');
  WriteFile(source, content);
  // The space in the key reaches the access URL unescaped.
  const std::string key = Key("round trip.bin");

  Exchange upload = Send("uploadFile", PathAndKey(Utf8(source), key));
  ExpectCompletionThenReply(upload, UploadCompletion(AccessUrl(key), Utf8(source), key), kReplyTrue);

  const fs::path target = dir_ / "target.bin";
  Exchange download = Send("downloadFile", PathAndKey(Utf8(target), key));
  // The downloaded file must match byte for byte, zero byte and CR LF included.
  ExpectCompletionThenReply(download, DownloadCompletion(true, Utf8(target), key), kReplyTrue);
  EXPECT_EQ(ReadFile(target), content);

  Exchange remove = Send("deleteFile", KeyOnly(key));
  // Delete reports success alone, with no path or key in its completion.
  ExpectCompletionThenReply(remove, DeleteCompletion(true), kReplyTrue);

  // Gone now: the download fails, and the reply says what the completion says.
  const fs::path again = dir_ / "again.bin";
  Exchange missing = Send("downloadFile", PathAndKey(Utf8(again), key));
  ExpectCompletionThenReply(missing, DownloadCompletion(false, Utf8(again), key), kReplyFalse);
}

TEST_F(ChannelTest, NonAsciiPathsAndKeysPassThroughByteForByte) {
  // u8path reads the literal as UTF-8 so the Chinese and accented letters reach the file system
  // intact.
  const fs::path source = dir_ / fs::u8path(u8"晚霞 2026 é.txt");
  WriteFile(source, "sunset");
  // Space, '#' and '?' would all be special in a URL, yet the key is used unchanged.
  const std::string key = Key(u8"photos/晚霞 2026 #1?.jpg");

  Exchange upload = Send("uploadFile", PathAndKey(Utf8(source), key));
  // The key stands in the access URL as its UTF-8 bytes, not percent-encoded.
  ExpectCompletionThenReply(upload, UploadCompletion(AccessUrl(key), Utf8(source), key), kReplyTrue);

  const fs::path target = dir_ / fs::u8path(u8"下载 ü.txt");
  Exchange download = Send("downloadFile", PathAndKey(Utf8(target), key));
  ExpectCompletionThenReply(download, DownloadCompletion(true, Utf8(target), key), kReplyTrue);
  // The file at the non-ASCII target path holds what was uploaded.
  EXPECT_EQ(ReadFile(target), "sunset");

  ExpectCompletionThenReply(Send("deleteFile", KeyOnly(key)), DeleteCompletion(true), kReplyTrue);
}

TEST_F(ChannelTest, FailedUploadRepliesFalseAndSendsAnEmptyAccessUrl) {
  // The file does not exist, so the upload cannot read it and fails before any access URL exists.
  const std::string missing = Utf8(dir_ / "no such file.txt");
  const std::string key = Key("never uploaded.txt");
  Exchange upload = Send("uploadFile", PathAndKey(missing, key));
  // Only an access URL is a success; the completion call keeps its shape.
  ExpectCompletionThenReply(upload, UploadCompletion("", missing, key), kReplyFalse);
}

TEST_F(ChannelTest, DeleteCompletionHoldsSuccessAloneEvenWhenAPathWasSent) {
  // The stray path entry is ignored; delete looks at the identifier alone.
  Exchange remove = Send("deleteFile", Map({{Str("path"), Str("C:\\ignored.txt")},
                                            {Str("identifier"), Str(Key("absent"))}}));
  // The service accepts deleting a key that does not exist.
  ExpectCompletionThenReply(remove, DeleteCompletion(true), kReplyTrue);
}

TEST_F(ChannelTest, OtherEntriesAndEntryOrderHaveNoEffect) {
  const fs::path source = dir_ / "extra.txt";
  WriteFile(source, "extra");
  const std::string key = Key("extra.txt");
  // An int key, a forged accessUrl, a miscased "Path" and a success flag are all ignored; the
  // completion is built only from path and identifier.
  Exchange upload =
      Send("uploadFile", Map({{Str("identifier"), Str(key)},
                              {Int(7), Str("seven")},
                              {Str("accessUrl"), Str("https://example.com/forged")},
                              {Str("path"), Str(Utf8(source))},
                              {Str("Path"), Str("C:\\wrong.txt")},
                              {Str("success"), Bool(false)}}));
  ExpectCompletionThenReply(upload, UploadCompletion(AccessUrl(key), Utf8(source), key), kReplyTrue);
  // Cleans up the object so the server keeps nothing from this test.
  ExpectCompletionThenReply(Send("deleteFile", KeyOnly(key)), DeleteCompletion(true), kReplyTrue);
}

TEST_F(ChannelTest, EmptyStringsArePassedThroughAndEchoed) {
  // The storage SDK refuses an empty key for download and delete.
  CountClients();
  const std::string target = Utf8(dir_ / "empty-key.txt");
  // The empty key still reaches a client, so the refusal comes from the storage side, not from
  // argument checks.
  ExpectCompletionThenReply(Send("downloadFile", PathAndKey(target, "")),
                            DownloadCompletion(false, target, ""), kReplyFalse);
  ExpectCompletionThenReply(Send("deleteFile", KeyOnly("")), DeleteCompletion(false), kReplyFalse);

  // An empty local path names "./" + key, here "./": no file to read.
  ExpectCompletionThenReply(Send("uploadFile", PathAndKey("", "")), UploadCompletion("", "", ""),
                            kReplyFalse);
  // Three calls, three clients: empty strings pass validation and each call builds its client.
  EXPECT_EQ(clients_built_, 3);
}

TEST_F(ChannelTest, EachOperationBuildsOneClientOnAWorkerThread) {
  CountClients();
  const std::string target = Utf8(dir_ / "t.txt");
  // Every call here fails at the server, yet each still builds exactly one client.
  const std::vector<std::pair<std::string, Bytes>> calls = {
      {"uploadFile", PathAndKey(Utf8(dir_ / "missing.txt"), Key("a"))},
      {"downloadFile", PathAndKey(target, Key("missing"))},
      {"deleteFile", KeyOnly(Key("missing"))},
  };
  int expected = 0;
  for (const auto& [method, arguments] : calls) {
    SCOPED_TRACE(method);
    Send(method, arguments);
    // The count rises by one per call, so a client is never reused between operations.
    EXPECT_EQ(clients_built_, ++expected);
  }
  ASSERT_EQ(worker_threads_.size(), 3u);
  // Each client was built off the test thread, so storage work never runs on the thread that
  // delivers messages.
  for (std::thread::id id : worker_threads_) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(ChannelTest, BackToBackCallsAreHandledStrictlyInTurn) {
  CountClients();
  const fs::path source = dir_ / "first.txt";
  WriteFile(source, "first");
  const std::string key = Key("first.txt");

  engine_stub::ClearEvents();
  // The two deliveries are made back to back with no waiting between them.
  engine_stub::Delivery first =
      engine_stub::DeliverMessage(kChannelName, Call("uploadFile", PathAndKey(Utf8(source), key)));
  engine_stub::Delivery second =
      engine_stub::DeliverMessage(kChannelName, Call("deleteFile", KeyOnly(key)));
  EXPECT_EQ(first.response, kReplyTrue);
  EXPECT_EQ(second.response, kReplyTrue);

  // The second operation started only after the first call was answered.
  ASSERT_EQ(responses_when_built_.size(), 2u);
  // Zero replies when the upload's client was built and one when the delete's was: the delete
  // started only after the upload was answered.
  EXPECT_EQ(responses_when_built_[0], 0u);
  EXPECT_EQ(responses_when_built_[1], 1u);

  // The whole log of both calls, kept in order, so any interleaving of completions and replies
  // would show.
  std::vector<std::pair<EventKind, Bytes>> traffic;
  for (const Event& event : engine_stub::Events()) {
    if (event.kind == EventKind::kMessageSent || event.kind == EventKind::kResponseSent) {
      traffic.emplace_back(event.kind, event.bytes);
    }
  }
  const std::vector<std::pair<EventKind, Bytes>> expected = {
      {EventKind::kMessageSent, UploadCompletion(AccessUrl(key), Utf8(source), key)},
      {EventKind::kResponseSent, kReplyTrue},
      {EventKind::kMessageSent, DeleteCompletion(true)},
      {EventKind::kResponseSent, kReplyTrue},
  };
  EXPECT_EQ(traffic, expected);
}

TEST_F(ChannelTest, ThrowingStorageClientIsReportedAsAFailure) {
  const std::string path = Utf8(dir_ / "x.txt");
  const std::string key = Key("x.txt");
  // Each case pairs a call with the completion and stdout line expected when its client cannot be
  // built.
  struct Case {
    std::string method;
    Bytes arguments;
    Bytes completion;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"uploadFile", PathAndKey(path, key), UploadCompletion("", path, key),
       "upload failed: storage exploded at line two\n"},
      {"downloadFile", PathAndKey(path, key), DownloadCompletion(false, path, key),
       "download failed: storage exploded at line two\n"},
      {"deleteFile", KeyOnly(key), DeleteCompletion(false),
       "delete failed: storage exploded at line two\n"},
  };
  // The message holds a newline; the expected lines show it printed as a space, keeping the log
  // one line per failure.
  SetStorageClientFactory([]() -> std::unique_ptr<ObjectStorageClient> {
    throw std::runtime_error("storage exploded\nat line two");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ::testing::internal::CaptureStdout();
    // Stdout is captured around the call, so the failure line printed during it can be compared
    // exactly.
    Exchange exchange = Send(c.method, c.arguments);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    // Even a throwing factory leaves the completion in its failed shape, followed by a false
    // reply.
    ExpectCompletionThenReply(exchange, c.completion, kReplyFalse);
  }

  // Whatever is thrown, the channel stays up.
  SetStorageClientFactory([]() -> std::unique_ptr<ObjectStorageClient> { throw 42; });
  ::testing::internal::CaptureStdout();
  Exchange exchange = Send("deleteFile", KeyOnly(key));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "delete failed: unknown exception\n");
  ExpectCompletionThenReply(exchange, DeleteCompletion(false), kReplyFalse);

  // And the next call with a working client goes through.
  SetStorageClientFactory(nullptr);
  // Clearing the factory restores the real client, and the channel answers normally again.
  ExpectCompletionThenReply(Send("deleteFile", KeyOnly(key)), DeleteCompletion(true), kReplyTrue);
}

// --------------------------------------------------------------- arguments

struct InvalidCase {
  const char* method;
  Bytes arguments;
  // The argument key the error message must quote.
  const char* key;  // named in the message
};

TEST_F(ChannelTest, InvalidArgumentsGetAnErrorReplyAndNoOperation) {
  CountClients();
  const Bytes path = Str("C:\\some file.txt");
  const Bytes key = Str("some/key");
  // Upload checks path before identifier, so a map missing both, or a non-map argument, names
  // "path"; a miscased "Path" or an int key counts as missing.
  const std::vector<InvalidCase> cases = {
      {"uploadFile", Null(), "path"},
      {"uploadFile", Int(1), "path"},
      {"uploadFile", Str("path"), "path"},
      {"uploadFile", List({Str("path"), path, Str("identifier"), key}), "path"},
      {"uploadFile", Map({}), "path"},
      {"uploadFile", Map({{Str("identifier"), key}}), "path"},
      {"uploadFile", Map({{Str("path"), path}}), "identifier"},
      {"uploadFile", Map({{Str("path"), Int(3)}, {Str("identifier"), key}}), "path"},
      {"uploadFile", Map({{Str("path"), Null()}, {Str("identifier"), key}}), "path"},
      {"uploadFile", Map({{Str("path"), path}, {Str("identifier"), Bool(true)}}), "identifier"},
      {"uploadFile", Map({{Str("path"), path}, {Str("identifier"), List({key})}}), "identifier"},
      {"uploadFile", Map({{Int(1), path}, {Str("identifier"), key}}), "path"},
      {"uploadFile", Map({{Str("Path"), path}, {Str("identifier"), key}}), "path"},
      {"downloadFile", Null(), "path"},
      {"downloadFile", Map({{Str("identifier"), key}}), "path"},
      {"downloadFile", Map({{Str("path"), path}}), "identifier"},
      {"downloadFile", Map({{Str("path"), path}, {Str("identifier"), Int(9)}}), "identifier"},
      {"deleteFile", Null(), "identifier"},
      {"deleteFile", Bool(true), "identifier"},
      {"deleteFile", Map({}), "identifier"},
      {"deleteFile", Map({{Str("path"), path}}), "identifier"},
      {"deleteFile", Map({{Str("identifier"), Map({})}}), "identifier"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const InvalidCase& c = cases[i];
    SCOPED_TRACE(std::string(c.method) + " case " + std::to_string(i));
    Exchange exchange = Send(c.method, c.arguments);
    ASSERT_TRUE(exchange.delivery.answered);
    const Bytes& reply = exchange.delivery.response;
    ASSERT_FALSE(reply.empty());
    // Byte 0 of the envelope is 1 for an error; the code and message strings follow it.
    EXPECT_EQ(reply[0], 1) << "an error envelope";
    size_t at = 1;
    std::string code, message;
    // ReadStr advances at past each string, so the message is read right after the code.
    ASSERT_TRUE(wire::ReadStr(reply, at, &code));
    ASSERT_TRUE(wire::ReadStr(reply, at, &message));
    EXPECT_EQ(code, "invalid_arguments");
    EXPECT_NE(message.find(c.method), std::string::npos) << message;
    // The message must name the key in double quotes, such as "path".
    EXPECT_NE(message.find(std::string("\"") + c.key + "\""), std::string::npos) << message;
    // No completion call: the only traffic is the reply.
    ASSERT_EQ(exchange.traffic.size(), 1u);
    EXPECT_EQ(exchange.traffic[0].kind, EventKind::kResponseSent);
  }
  // Not one case built a client: validation happens before any storage work.
  EXPECT_EQ(clients_built_, 0);
}

TEST_F(ChannelTest, InvalidArgumentMessagesSayWhatIsWrong) {
  // Exact texts: a non-map argument, a missing key and a key of the wrong type each have their own
  // wording.
  const std::vector<std::pair<Bytes, Bytes>> cases = {
      {Call("uploadFile", Null()),
       wire::ErrorEnvelope("invalid_arguments",
                           "uploadFile: the argument must be a map with the string \"path\"")},
      {Call("downloadFile", Map({{Str("path"), Str("p")}})),
       wire::ErrorEnvelope("invalid_arguments", "downloadFile: \"identifier\" is missing")},
      {Call("deleteFile", Map({{Str("identifier"), Int(1)}})),
       wire::ErrorEnvelope("invalid_arguments", "deleteFile: \"identifier\" must be a string")},
  };
  for (const auto& [call, reply] : cases) {
    EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, call).response, reply);
  }
}

// -------------------------------------------------------------- dispatcher

TEST_F(ChannelTest, UnknownAndMiscasedNamesAreNotImplemented) {
  CountClients();
  // Matching is exact and case-sensitive; host-to-Dart completion names and the channel's own name
  // are not callable methods.
  const std::vector<std::string> names = {
      "UploadFile", "uploadfile", "UPLOADFILE", " uploadFile", "uploadFile ", "downloadfile",
      "DeleteFile", "deleteFile\n", "uploadFileCompletionHandle", "downloadFileCompletionHandle",
      "deleteFileCompletionHandle", "", "app.channel", "probe.unregistered"};
  const std::vector<Bytes> arguments = {
      Null(), Int(5), PathAndKey("C:\\a.txt", "a"), KeyOnly("a")};
  for (const std::string& name : names) {
    for (const Bytes& argument : arguments) {
      SCOPED_TRACE("'" + name + "'");
      Exchange exchange = Send(name, argument);
      ASSERT_TRUE(exchange.delivery.answered);
      // An empty response is how the channel answers a method it does not know.
      EXPECT_TRUE(exchange.delivery.response.empty());
      ASSERT_EQ(exchange.traffic.size(), 1u) << "no completion call";
    }
  }
  // A name with an embedded zero byte is not a table key either.
  Exchange embedded = Send(std::string("deleteFile\0x", 12), KeyOnly("a"));
  EXPECT_TRUE(embedded.delivery.response.empty());
  EXPECT_EQ(clients_built_, 0);
}

TEST_F(ChannelTest, HandlerResultIsASuccessfulReply) {
  AppChannel* channel = AppChannel::GetInstance();
  std::vector<std::string> seen;
  // A handler gets its argument as a void pointer to the decoded map; its bool result becomes the
  // reply.
  channel->RegisterHandler("probe.yes", [&seen](void* arguments) {
    const auto& map = *static_cast<const EncodableMap*>(arguments);
    const auto it = map.find(EncodableValue(std::string("word")));
    seen.push_back(it == map.end() ? "<none>" : std::get<std::string>(it->second));
    return true;
  });
  channel->RegisterHandler("probe.no", [](void*) { return false; });

  EXPECT_EQ(engine_stub::DeliverMessage(kChannelName,
                                        Call("probe.yes", Map({{Str("word"), Str("hello")}})))
                .response,
            kReplyTrue);
  // False is a successful result, never an error.
  EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, Call("probe.no", Map({}))).response,
            kReplyFalse);
  // The map handed to the handler held the word sent, so arguments reach registered handlers
  // decoded.
  EXPECT_EQ(seen, std::vector<std::string>{"hello"});
}

TEST_F(ChannelTest, SecondRegistrationReplacesTheFirst) {
  AppChannel* channel = AppChannel::GetInstance();
  int first = 0, second = 0;
  channel->RegisterHandler("probe.twice", [&first](void*) { return ++first, true; });
  // Registering under a taken name replaces the handler; the first one never runs.
  channel->RegisterHandler("probe.twice", [&second](void*) { return ++second, false; });
  EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, Call("probe.twice", Map({}))).response,
            kReplyFalse);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(ChannelTest, HandlerMayReplaceItselfWhileRunning) {
  AppChannel* channel = AppChannel::GetInstance();
  int later = 0;
  // The Null call is refused before any handler runs, as the argument must be a map; the second
  // call runs this handler, which installs its replacement, and the third runs the replacement.
  channel->RegisterHandler("probe.self", [channel, &later](void*) {
    channel->RegisterHandler("probe.self", [&later](void*) { return ++later, false; });
    return true;
  });
  EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, Call("probe.self", Null())).response,
            wire::ErrorEnvelope("invalid_arguments", "probe.self: the argument must be a map"));
  EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, Call("probe.self", Map({}))).response,
            kReplyTrue);
  EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, Call("probe.self", Map({}))).response,
            kReplyFalse);
  // The replacement ran once, only on the third call.
  EXPECT_EQ(later, 1);
}

TEST_F(ChannelTest, ThrowingHandlerRepliesFalseAndTheChannelStaysUp) {
  AppChannel::GetInstance()->RegisterHandler(
      "probe.throw", [](void*) -> bool { throw std::logic_error("handler broke"); });
  ::testing::internal::CaptureStdout();
  // A throwing handler is answered with a false result rather than an error reply.
  EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, Call("probe.throw", Map({}))).response,
            kReplyFalse);
  // The log line is the method name, "failed:" and the exception's text.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "probe.throw failed: handler broke\n");
  // A following storage call still gets its completion and reply, so the channel survived the
  // throw.
  ExpectCompletionThenReply(Send("deleteFile", KeyOnly(Key("after"))), DeleteCompletion(true),
                            kReplyTrue);
}

TEST_F(ChannelTest, RepeatedInitializeAndRegisterMethodsKeepOneAnswerPerCall) {
  AppChannel* channel = AppChannel::GetInstance();
  // Repeating Initialize and RegisterMethods must not stack handlers or dispatchers.
  channel->Initialize(controller_.get());
  channel->RegisterMethods();
  channel->RegisterMethods();
  // One dispatcher, one handler: one completion call and one reply.
  ExpectCompletionThenReply(Send("deleteFile", KeyOnly(Key("absent"))), DeleteCompletion(true),
                            kReplyTrue);
}

TEST_F(ChannelTest, InitializeInstallsTheDispatcherOnTheChannel) {
  std::vector<std::string> handled;
  // Every handler install since the stub was reset in SetUp.
  for (const Event& event : engine_stub::EventsOfKind(EventKind::kHandlerSet)) {
    handled.push_back(event.channel);
  }
  // SetUp's Initialize; the stub was reset just before it.
  EXPECT_EQ(handled, std::vector<std::string>{"app.channel"});
}

TEST_F(ChannelTest, InitializeOnAnotherControllerMovesTheChannelThere) {
  auto second = std::make_unique<flutter::FlutterViewController>(
      480, 960, flutter::DartProject(L"data"));
  ASSERT_NE(second->engine(), nullptr);
  // The channel now sits on the second controller's messenger.
  AppChannel::GetInstance()->Initialize(second.get());
  // The stub delivers to the newest engine, whose messenger now has the channel.
  ExpectCompletionThenReply(Send("deleteFile", KeyOnly(Key("absent"))), DeleteCompletion(true),
                            kReplyTrue);
  // Leave the fixture's controller in charge again before it is destroyed.
  AppChannel::GetInstance()->Initialize(controller_.get());
  second.reset();
}

TEST_F(ChannelTest, HandlersCalledDirectlyWithBadArgumentsDoNothing) {
  CountClients();
  AppChannel* channel = AppChannel::GetInstance();
  // Right keys, wrong types: path is an int and identifier a bool.
  EncodableMap wrong{{EncodableValue(std::string("path")), EncodableValue(3)},
                     {EncodableValue(std::string("identifier")), EncodableValue(true)}};
  engine_stub::ClearEvents();
  // A null pointer is refused like a wrong map, with a false result.
  EXPECT_FALSE(channel->HandleUploadFile(nullptr));
  EXPECT_FALSE(channel->HandleDownloadFile(&wrong));
  EXPECT_FALSE(channel->HandleDeleteFile(&wrong));
  // Called directly, the handlers send no completion and build no client for bad input.
  EXPECT_TRUE(engine_stub::EventsOfKind(EventKind::kMessageSent).empty());
  EXPECT_EQ(clients_built_, 0);
}

TEST_F(ChannelTest, UndecodableMessagesNeverReachTheHandlers) {
  CountClients();
  // Empty, a lone string tag 7 of the standard codec, a string whose length 10 runs past the end,
  // a bare int, a map tag 13 with no entries after it, and the unknown tag 99 all fail to decode
  // as a method call.
  const std::vector<Bytes> messages = {
      {},
      {7},
      {7, 10, 'd', 'e', 'l'},
      Int(3),
      {7, 10, 'd', 'e', 'l', 'e', 't', 'e', 'F', 'i', 'l', 'e', 13, 5},
      {7, 10, 'd', 'e', 'l', 'e', 't', 'e', 'F', 'i', 'l', 'e', 99},
  };
  for (const Bytes& message : messages) {
    engine_stub::Delivery delivery = engine_stub::DeliverMessage(kChannelName, message);
    // Each is still answered, with an empty response, and no client is built.
    EXPECT_TRUE(delivery.answered);
    EXPECT_TRUE(delivery.response.empty());
  }
  EXPECT_EQ(clients_built_, 0);
}

// ---------------------------------------------------------------- instance

TEST(AppChannelInstance, IsOneObjectForEveryCallerAndThread) {
  AppChannel* first = AppChannel::GetInstance();
  ASSERT_NE(first, nullptr);
  std::vector<AppChannel*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Eight threads ask at once; each must get the same pointer as the test thread.
    threads.emplace_back([&seen, i] { seen[i] = AppChannel::GetInstance(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (AppChannel* instance : seen) EXPECT_EQ(instance, first);

  // State lives on in that one object: a handler registered through one
  // caller's pointer answers calls dispatched through another's.
  engine_stub::Reset();
  {
    flutter::FlutterViewController controller(480, 960, flutter::DartProject(L"data"));
    // Initialize through one pointer and register through another; the reply shows both act on a
    // single object.
    seen[3]->Initialize(&controller);
    seen[5]->RegisterHandler("probe.shared", [](void*) { return true; });
    EXPECT_EQ(engine_stub::DeliverMessage(kChannelName, Call("probe.shared", Map({}))).response,
              kReplyTrue);
  }
}

}  // namespace
