/*
 * Unit tests for the Flutter Windows C++ wrapper (project, view controller, engine, binary
 * messenger and method channel), run against a stub of the native engine API whose recorded events
 * the tests read back. Each fixture test resets the stub and builds a controller, or a channel on
 * that controller's engine messenger. It then drives the wrapper, delivering messages, firing
 * frames or answering outgoing calls through the stub. Finally it compares the recorded event
 * kinds, arguments and reply bytes with what the wrapper should have passed down. Parameterised
 * suites cover creation failures, the bytes of each kind of answer, undecodable incoming messages
 * and each kind of reply to an outgoing call.
 */
#include <flutter/binary_messenger.h>
#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_engine.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/method_channel.h>
#include <flutter/plugin_registry.h>
#include <flutter/standard_method_codec.h>
#include <flutter_windows_stub.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using engine_stub::EventKind;
using engine_wrapper_test::Bytes;
using engine_wrapper_test::CerrCapture;
using engine_wrapper_test::Hex;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::MethodChannel;
using flutter::MethodResult;
using flutter::StandardMethodCodec;

using Channel = MethodChannel<EncodableValue>;
using Result = std::unique_ptr<MethodResult<EncodableValue>>;

// Channel name used by the fixture's channel and by the channel tests' deliveries; the
// undecodable-message cases repeat it inside their expected stderr text.
const char kChannel[] = "test.channel";

// Builds the bytes a caller on the other side would send, using the same codec instance the
// channel uses, so expected and delivered bytes agree by construction. Leaving args null builds a
// call without arguments.
std::vector<uint8_t> EncodeCall(const std::string& method,
                                std::unique_ptr<EncodableValue> args = nullptr) {
  MethodCall<EncodableValue> call(method, std::move(args));
  // Dereferences the codec's returned pointer directly; every call built here holds only standard
  // values.
  return *StandardMethodCodec::GetInstance().EncodeMethodCall(call);
}

// Reduces recorded events to their kinds so a test can check the whole order of native calls with
// one vector comparison.
std::vector<EventKind> Kinds(const std::vector<engine_stub::Event>& events) {
  std::vector<EventKind> kinds;
  for (const auto& event : events) kinds.push_back(event.kind);
  return kinds;
}

// Result handler for outgoing calls that appends one text per outcome to a caller-owned string, so
// a test can compare what reached it with one expected string. For example, success carrying true
// logs "success true", and an error with code c and message m logs "error c m".
class RecordingResult : public MethodResult<EncodableValue> {
 public:
  // Keeps only the pointer, so the string must outlive this result and any reply that may still
  // reach it.
  explicit RecordingResult(std::string* log) : log_(log) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    *log_ += "success";
    // Only a boolean payload is written; any other value, or none, leaves just "success".
    if (result && std::holds_alternative<bool>(*result)) {
      *log_ += std::get<bool>(*result) ? " true" : " false";
    }
  }
  // Error details are ignored; only code and message reach the log.
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue*) override {
    *log_ += "error " + code + " " + message;
  }
  void NotImplementedInternal() override { *log_ += "not implemented"; }

 private:
  std::string* log_;
};

// Fixture giving each test a freshly reset stub; it owns the controller and channel that the
// helpers build.
class EngineWrapper : public ::testing::Test {
 protected:
  void SetUp() override { engine_stub::Reset(); }
  // The channel goes first, then the controller, then the stub reset. The channel was built on the
  // controller's engine messenger, and resetting the stub last also clears whatever the
  // destruction recorded.
  void TearDown() override {
    channel_.reset();
    controller_.reset();
    engine_stub::Reset();
  }

  // Builds a 480 by 960 controller from a project in the relative folder data. The arguments
  // become the Dart entry point arguments, and an empty list is checked below to reach the engine
  // as argc 0 with a null argv.
  void CreateController(std::vector<std::string> arguments = {}) {
    flutter::DartProject project(L"data");
    project.set_dart_entrypoint_arguments(std::move(arguments));
    controller_ = std::make_unique<flutter::FlutterViewController>(480, 960, project);
  }

  // Also creates a new controller, so a second call in one test replaces the first controller. The
  // channel is bound to that controller's engine messenger and the shared codec instance.
  Channel* CreateChannel() {
    CreateController();
    channel_ = std::make_unique<Channel>(controller_->engine()->messenger(), kChannel,
                                         &StandardMethodCodec::GetInstance());
    return channel_.get();
  }

  std::unique_ptr<flutter::FlutterViewController> controller_;
  std::unique_ptr<Channel> channel_;
};

// ---- Project, controller and engine ----

TEST(DartProjectPaths, DeriveFromTheFolder) {
  // The three paths are expected to be the folder joined to fixed file names with a backslash, and
  // the entry point starts empty.
  flutter::DartProject project(L"data");
  EXPECT_EQ(project.assets_path(), L"data\\flutter_assets");
  EXPECT_EQ(project.icu_data_path(), L"data\\icudtl.dat");
  EXPECT_EQ(project.aot_library_path(), L"data\\app.so");
  EXPECT_EQ(project.dart_entrypoint(), "");
  EXPECT_TRUE(project.dart_entrypoint_arguments().empty());
  project.set_dart_entrypoint_arguments({"a", "b"});
  EXPECT_EQ(project.dart_entrypoint_arguments(), (std::vector<std::string>{"a", "b"}));
}

// An empty argument list must reach the engine as argc 0 with a null argv, while the empty entry
// point is passed as a non-null empty string.
TEST_F(EngineWrapper, ControllerPassesPropertiesWithoutArgumentArray) {
  CreateController();
  auto properties = engine_stub::LastEngineProperties();
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->assets_path, L"data\\flutter_assets");
  EXPECT_EQ(properties->icu_data_path, L"data\\icudtl.dat");
  EXPECT_EQ(properties->aot_library_path, L"data\\app.so");
  EXPECT_FALSE(properties->dart_entrypoint_was_null);
  EXPECT_EQ(properties->dart_entrypoint, "");
  EXPECT_EQ(properties->dart_entrypoint_argc, 0);
  EXPECT_TRUE(properties->dart_entrypoint_argv_was_null);
  // Exactly one native view controller must be created, with the size requested.
  auto created = engine_stub::EventsOfKind(EventKind::kViewControllerCreated);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].width, 480);
  EXPECT_EQ(created[0].height, 960);
  EXPECT_NE(controller_->engine(), nullptr);
  EXPECT_NE(controller_->view(), nullptr);
}

TEST_F(EngineWrapper, ControllerPassesEveryArgumentInOrder) {
  // The empty string in the middle checks that empty arguments are neither dropped nor taken as
  // the end of the list, and that the order survives.
  CreateController({"first", "", "\xc3\xbc"});
  auto properties = engine_stub::LastEngineProperties();
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->dart_entrypoint_argc, 3);
  EXPECT_FALSE(properties->dart_entrypoint_argv_was_null);
  EXPECT_EQ(properties->dart_entrypoint_arguments,
            (std::vector<std::string>{"first", "", "\xc3\xbc"}));
}

TEST_F(EngineWrapper, ViewReportsTheEnginesWindow) {
  // Any existing window handle serves; the desktop window exists without the test creating one.
  HWND window = GetDesktopWindow();
  engine_stub::SetViewWindow(window);
  CreateController();
  ASSERT_NE(controller_->view(), nullptr);
  EXPECT_EQ(controller_->view()->GetNativeWindow(), window);
}

// Checks teardown order: the view controller is destroyed before the engine it was built on. The
// engine is destroyed exactly once, not a second time by the wrapper's engine object.
TEST_F(EngineWrapper, DestroyingTheControllerDestroysTheEngineOnce) {
  CreateController();
  EXPECT_EQ(engine_stub::LiveEngineCount(), 1);
  controller_.reset();
  EXPECT_EQ(engine_stub::LiveEngineCount(), 0);
  EXPECT_EQ(engine_stub::LiveViewControllerCount(), 0);
  auto kinds = Kinds(engine_stub::Events());
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::kEngineCreated,
                                           EventKind::kViewControllerCreated,
                                           EventKind::kViewControllerDestroyed,
                                           EventKind::kEngineDestroyed}));
}

TEST_F(EngineWrapper, EngineOnItsOwnDestroysItsNativeEngine) {
  {
    // A standalone engine, never handed to a controller, must release its native engine when the
    // block ends.
    flutter::FlutterEngine engine(flutter::DartProject(L"data"));
    EXPECT_NE(engine.messenger(), nullptr);
    EXPECT_EQ(engine_stub::LiveEngineCount(), 1);
  }
  EXPECT_EQ(engine_stub::LiveEngineCount(), 0);
}

// One failure scenario: which stub creation call fails, and the name given to the generated test.
struct CreationFailure {
  const char* name;
  bool engine_fails;
  bool view_controller_fails;
};

// Test names stay readable in the test list.
void PrintTo(const CreationFailure& c, std::ostream* out) { *out << c.name; }

class WrapperFailedCreation : public EngineWrapper,
                       public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(WrapperFailedCreation, ReportsLeavesNoViewAndAnEngineThatIsNotRunning) {
  engine_stub::SetEngineCreateFails(GetParam().engine_fails);
  engine_stub::SetViewControllerCreateFails(GetParam().view_controller_fails);
  {
    CerrCapture capture;
    CreateController();
    // Both kinds of failure must print the same single line.
    EXPECT_EQ(capture.text(), "Failed to create view controller.\n");
  }
  EXPECT_EQ(controller_->view(), nullptr);
  // Whatever the library was handed it has destroyed already.
  EXPECT_EQ(engine_stub::LiveEngineCount(), 0);
  // The wrapper's engine object still exists but has no messenger, and each later call on it must
  // stay away from the stub.
  flutter::FlutterEngine* engine = controller_->engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->messenger(), nullptr);
  {
    CerrCapture capture;
    flutter::PluginRegistry* registry = engine;
    // A non-running engine returns a null registrar and prints this hint instead of asking the
    // stub.
    EXPECT_EQ(registry->GetRegistrarForPlugin("UrlLauncherWindows"), nullptr);
    EXPECT_EQ(capture.text(),
              "Cannot get plugin registrar on an engine that isn't running; call Run first.\n");
  }
  // Nothing else reaches a library object that no longer exists.
  engine->SetNextFrameCallback([] {});
  // These calls are checked afterwards through the recorded events: none of them may reach the
  // stub.
  engine->ReloadSystemFonts();
  controller_->ForceRedraw();
  // A window message on a controller without a view is reported as unhandled.
  EXPECT_FALSE(controller_->HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0).has_value());
  controller_.reset();
  EXPECT_TRUE(engine_stub::EventsOfKind(EventKind::kRegistrarRequested).empty());
  EXPECT_TRUE(engine_stub::EventsOfKind(EventKind::kRedrawForced).empty());
  // At most one destroy is allowed. When the engine itself failed there is nothing to destroy, and
  // when only the view controller failed the engine was already destroyed once; resetting the
  // controller must not add another.
  EXPECT_LE(engine_stub::EventsOfKind(EventKind::kEngineDestroyed).size(), 1u);
}

// The name field becomes the test suffix, for example
// Cases/WrapperFailedCreation.ReportsLeavesNoViewAndAnEngineThatIsNotRunning/engine.
INSTANTIATE_TEST_SUITE_P(Cases, WrapperFailedCreation,
                         ::testing::Values(CreationFailure{"engine", true, false},
                                           CreationFailure{"view_controller", false, true}),
                         [](const ::testing::TestParamInfo<CreationFailure>& info) {
                           return std::string(info.param.name);
                         });

// Each plugin name gets its own registrar carrying a messenger, and the names reach the stub in
// request order.
TEST_F(EngineWrapper, RegistrarsAreAskedForByNameAndCarryTheMessenger) {
  CreateController();
  flutter::PluginRegistry* registry = controller_->engine();
  FlutterDesktopPluginRegistrarRef first = registry->GetRegistrarForPlugin("GalPluginCApi");
  FlutterDesktopPluginRegistrarRef second = registry->GetRegistrarForPlugin("UrlLauncherWindows");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(FlutterDesktopPluginRegistrarGetMessenger(first), nullptr);
  auto asked = engine_stub::EventsOfKind(EventKind::kRegistrarRequested);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].name, "GalPluginCApi");
  EXPECT_EQ(asked[1].name, "UrlLauncherWindows");
}

// A frame callback runs at most once; the second fired frame finds nothing waiting, so
// FireNextFrame returns false and calls stays 1.
TEST_F(EngineWrapper, NextFrameCallbackRunsOnceAndIsDropped) {
  CreateController();
  int calls = 0;
  controller_->engine()->SetNextFrameCallback([&calls] { ++calls; });
  EXPECT_EQ(engine_stub::EventsOfKind(EventKind::kNextFrameCallbackSet).size(), 1u);
  EXPECT_TRUE(engine_stub::FireNextFrame());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(engine_stub::FireNextFrame());
  EXPECT_EQ(calls, 1);
}

// A callback may register the next one from inside itself. The new one waits for the following
// frame rather than running at once, so two frames give 1 then 2 and a third finds nothing.
TEST_F(EngineWrapper, NextFrameCallbackMaySetTheNextOne) {
  CreateController();
  std::vector<int> calls;
  flutter::FlutterEngine* engine = controller_->engine();
  // The engine pointer is captured by value; the reference to calls stays valid because every
  // frame is fired inside this test.
  engine->SetNextFrameCallback([&calls, engine] {
    calls.push_back(1);
    engine->SetNextFrameCallback([&calls] { calls.push_back(2); });
  });
  EXPECT_TRUE(engine_stub::FireNextFrame());
  EXPECT_TRUE(engine_stub::FireNextFrame());
  EXPECT_FALSE(engine_stub::FireNextFrame());
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

// Setting a callback before the waiting one has fired replaces it, so only "b" runs.
TEST_F(EngineWrapper, LaterNextFrameCallbackReplacesAWaitingOne) {
  CreateController();
  std::string calls;
  controller_->engine()->SetNextFrameCallback([&calls] { calls += "a"; });
  controller_->engine()->SetNextFrameCallback([&calls] { calls += "b"; });
  EXPECT_TRUE(engine_stub::FireNextFrame());
  EXPECT_EQ(calls, "b");
}

TEST_F(EngineWrapper, RedrawFontsAndTopLevelWindowProcReachTheLibrary) {
  CreateController();
  controller_->ForceRedraw();
  controller_->engine()->ReloadSystemFonts();
  // With the stub's default answer this message is not handled, so the optional comes back empty.
  EXPECT_FALSE(controller_->HandleTopLevelWindowProc(nullptr, WM_FONTCHANGE, 0, 0).has_value());
  // From here the stub reports messages as handled with result 42, which the wrapper must return
  // unchanged.
  engine_stub::SetTopLevelWindowProcResult(LRESULT{42});
  auto handled = controller_->HandleTopLevelWindowProc(nullptr, WM_SIZE, 1, 2);
  ASSERT_TRUE(handled.has_value());
  EXPECT_EQ(*handled, 42);
  EXPECT_EQ(engine_stub::EventsOfKind(EventKind::kRedrawForced).size(), 1u);
  EXPECT_EQ(engine_stub::EventsOfKind(EventKind::kFontsReloaded).size(), 1u);
  // Both messages are offered to the library, and each event's handled flag follows the stub's
  // answer at that time.
  auto offered = engine_stub::EventsOfKind(EventKind::kTopLevelWindowProc);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].window_message, static_cast<UINT>(WM_FONTCHANGE));
  EXPECT_FALSE(offered[0].handled);
  EXPECT_TRUE(offered[1].handled);
}

// ---- Method channel: incoming calls ----

TEST_F(EngineWrapper, HandlerGetsTheCallAndItsAnswerIsTheReply) {
  // The handler receives the decoded call with its map arguments, and the Success(true) it gives
  // must come back as the reply before DeliverMessage returns.
  Channel* channel = CreateChannel();
  std::string seen;
  channel->SetMethodCallHandler([&seen](const MethodCall<EncodableValue>& call, Result result) {
    seen = call.method_name();
    const auto* map = std::get_if<EncodableMap>(call.arguments());
    // ASSERT inside the lambda returns only from the lambda, so a missing map skips Success and
    // the answered check below then fails.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->at(EncodableValue("identifier")), EncodableValue("a/b"));
    result->Success(EncodableValue(true));
  });
  // Setting the handler registers it with the native messenger once, under the channel name.
  auto handlers = engine_stub::EventsOfKind(EventKind::kHandlerSet);
  ASSERT_EQ(handlers.size(), 1u);
  EXPECT_EQ(handlers[0].channel, kChannel);

  auto delivery = engine_stub::DeliverMessage(
      kChannel, EncodeCall("deleteFile", std::make_unique<EncodableValue>(EncodableMap{
                                             {EncodableValue("identifier"), EncodableValue("a/b")}})));
  EXPECT_EQ(seen, "deleteFile");
  EXPECT_TRUE(delivery.had_handler);
  ASSERT_TRUE(delivery.answered);
  EXPECT_EQ(Hex(delivery.response), "00 01");
}

// One way of answering a call and the hex of the reply bytes it must produce. The function pointer
// lets the cases be written as capture-less lambdas.
struct AnswerCase {
  const char* name;
  void (*answer)(MethodResult<EncodableValue>*);
  const char* response;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class WrapperAnswers : public EngineWrapper, public ::testing::WithParamInterface<AnswerCase> {};

// The handler answers synchronously, so the reply must already be present when DeliverMessage
// returns.
TEST_P(WrapperAnswers, AreEncodedAsTheirEnvelope) {
  Channel* channel = CreateChannel();
  auto answer = GetParam().answer;
  channel->SetMethodCallHandler(
      [answer](const MethodCall<EncodableValue>&, Result result) { answer(result.get()); });
  auto delivery = engine_stub::DeliverMessage(kChannel, EncodeCall("m"));
  ASSERT_TRUE(delivery.answered);
  EXPECT_EQ(Hex(delivery.response), GetParam().response);
}

// Each case fixes the exact reply bytes. not_implemented expects an empty reply, not a missing
// one, since answered is asserted first.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapperAnswers,
    ::testing::Values(
        AnswerCase{"success_false", [](MethodResult<EncodableValue>* r) { r->Success(EncodableValue(false)); },
                   "00 02"},
        AnswerCase{"success_empty", [](MethodResult<EncodableValue>* r) { r->Success(); }, "00 00"},
        AnswerCase{"not_implemented", [](MethodResult<EncodableValue>* r) { r->NotImplemented(); }, ""},
        AnswerCase{"error", [](MethodResult<EncodableValue>* r) { r->Error("c", "m"); },
                   "01 07 01 63 07 01 6d 00"},
        AnswerCase{"error_details",
                   [](MethodResult<EncodableValue>* r) {
                     EncodableValue details(int32_t{7});
                     r->Error("c", "", &details);
                   },
                   "01 07 01 63 07 00 03 07 00 00 00"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A call with no argument value must still give the handler a non-null arguments pointer holding a
// null value, so handlers may dereference it.
TEST_F(EngineWrapper, CallWithoutArgumentsCarriesTheNullValue) {
  Channel* channel = CreateChannel();
  bool null_arguments = false;
  channel->SetMethodCallHandler([&](const MethodCall<EncodableValue>& call, Result result) {
    null_arguments = call.arguments() != nullptr && call.arguments()->IsNull();
    result->NotImplemented();
  });
  // Raw bytes are used instead of EncodeCall so the test controls the exact message.
  engine_stub::DeliverMessage(kChannel, Bytes("07 01 6d"));
  EXPECT_TRUE(null_arguments);
}

// Only the first answer is sent. The three later ones are dropped with a stderr warning containing
// "more than once", and no repeated response reaches the stub.
TEST_F(EngineWrapper, ResultIsAnsweredOnce) {
  Channel* channel = CreateChannel();
  channel->SetMethodCallHandler([](const MethodCall<EncodableValue>&, Result result) {
    result->Success(EncodableValue(true));
    result->Success(EncodableValue(false));
    result->Error("late");
    result->NotImplemented();
  });
  // The capture must exist before delivery because the handler, and so the warning, runs inside
  // DeliverMessage.
  CerrCapture capture;
  auto delivery = engine_stub::DeliverMessage(kChannel, EncodeCall("m"));
  EXPECT_EQ(Hex(delivery.response), "00 01");
  EXPECT_EQ(engine_stub::EventsOfKind(EventKind::kResponseSent).size(), 1u);
  EXPECT_TRUE(engine_stub::EventsOfKind(EventKind::kResponseRepeated).empty());
  EXPECT_NE(capture.text().find("more than once"), std::string::npos);
}

// Moving the result out of the handler leaves the delivery unanswered when DeliverMessage returns.
// Answering later must still send exactly one response, under the original delivery's id.
TEST_F(EngineWrapper, ResultKeptPastTheHandlerAnswersLater) {
  Channel* channel = CreateChannel();
  Result kept;
  channel->SetMethodCallHandler(
      [&kept](const MethodCall<EncodableValue>&, Result result) { kept = std::move(result); });
  auto delivery = engine_stub::DeliverMessage(kChannel, EncodeCall("m"));
  EXPECT_FALSE(delivery.answered);
  ASSERT_TRUE(kept);
  kept->Success(EncodableValue(true));
  auto responses = engine_stub::EventsOfKind(EventKind::kResponseSent);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].id, delivery.id);
  EXPECT_EQ(Hex(responses[0].bytes), "00 01");
}

// Only the last handler registered for a name is called, even when it was set through a different
// channel object, so "first" and "second" never run.
TEST_F(EngineWrapper, LaterHandlerReplacesTheEarlierOne) {
  Channel* channel = CreateChannel();
  std::string calls;
  channel->SetMethodCallHandler([&calls](const MethodCall<EncodableValue>&, Result result) {
    calls += "first ";
    result->Success();
  });
  channel->SetMethodCallHandler([&calls](const MethodCall<EncodableValue>&, Result result) {
    calls += "second ";
    result->Success();
  });
  // Another channel object on the same name replaces it too.
  Channel other(controller_->engine()->messenger(), kChannel, &StandardMethodCodec::GetInstance());
  other.SetMethodCallHandler([&calls](const MethodCall<EncodableValue>&, Result result) {
    calls += "other ";
    result->Success();
  });
  engine_stub::DeliverMessage(kChannel, EncodeCall("m"));
  EXPECT_EQ(calls, "other ");
}

// A null handler unregisters the name. The message then counts as having no handler and gets an
// empty reply, like a name nobody listens on.
TEST_F(EngineWrapper, NullHandlerRemovesTheHandler) {
  Channel* channel = CreateChannel();
  int calls = 0;
  channel->SetMethodCallHandler([&calls](const MethodCall<EncodableValue>&, Result result) {
    ++calls;
    result->Success();
  });
  channel->SetMethodCallHandler(nullptr);
  auto delivery = engine_stub::DeliverMessage(kChannel, EncodeCall("m"));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(delivery.had_handler);
  EXPECT_TRUE(delivery.answered);
  EXPECT_TRUE(delivery.response.empty());
  EXPECT_EQ(engine_stub::EventsOfKind(EventKind::kHandlerRemoved).size(), 1u);
}

// Replacing the handler from inside itself must not destroy the running closure before it
// finishes. "old" is appended after the replacement, and the second delivery goes to the new
// handler.
TEST_F(EngineWrapper, HandlerMayReplaceItselfWhileItRuns) {
  Channel* channel = CreateChannel();
  std::string calls;
  channel->SetMethodCallHandler([&calls, channel](const MethodCall<EncodableValue>&, Result result) {
    channel->SetMethodCallHandler([&calls](const MethodCall<EncodableValue>&, Result r) {
      calls += "new ";
      r->Success();
    });
    calls += "old ";  // this closure's captures are still alive here
    result->Success();
  });
  engine_stub::DeliverMessage(kChannel, EncodeCall("m"));
  engine_stub::DeliverMessage(kChannel, EncodeCall("m"));
  EXPECT_EQ(calls, "old new ");
}

// Incoming bytes that cannot become a call, with the exact stderr text expected for them.
struct UndecodableCase {
  const char* name;
  const char* bytes;
  const char* stderr_text;
};

void PrintTo(const UndecodableCase& c, std::ostream* out) { *out << c.name; }

class WrapperUndecodable : public EngineWrapper, public ::testing::WithParamInterface<UndecodableCase> {};

// Undecodable input is logged, answered with an empty reply so the sender is not left waiting, and
// never reaches the handler.
TEST_P(WrapperUndecodable, IsReportedAnsweredEmptyAndNeverReachesTheHandler) {
  Channel* channel = CreateChannel();
  int calls = 0;
  channel->SetMethodCallHandler([&calls](const MethodCall<EncodableValue>&, Result result) {
    ++calls;
    result->Success();
  });
  CerrCapture capture;
  auto delivery = engine_stub::DeliverMessage(kChannel, Bytes(GetParam().bytes));
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(delivery.answered);
  EXPECT_TRUE(delivery.response.empty());
  EXPECT_EQ(capture.text(), GetParam().stderr_text);
}

// The last case fails on the call's name rather than in decoding, so it logs an extra line before
// the common one.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapperUndecodable,
    ::testing::Values(
        UndecodableCase{"empty", "",
                        "Unable to construct method call from message on channel test.channel\n"},
        UndecodableCase{"truncated", "07 0a 64 65",
                        "Unable to construct method call from message on channel test.channel\n"},
        UndecodableCase{"unknown_type", "07 01 6d 42",
                        "Unable to construct method call from message on channel test.channel\n"},
        UndecodableCase{"name_not_a_string", "03 01 00 00 00",
                        "Invalid method call; method name is not a string.\n"
                        "Unable to construct method call from message on channel test.channel\n"}),
    [](const ::testing::TestParamInfo<UndecodableCase>& info) {
      return std::string(info.param.name);
    });

// A raw reply callback answers only once; the second call is dropped with a warning, so the
// response holds the first array.
TEST_F(EngineWrapper, RawReplyCalledTwiceAnswersOnce) {
  CreateController();
  flutter::BinaryMessenger* messenger = controller_->engine()->messenger();
  messenger->SetMessageHandler("raw", [](const uint8_t*, size_t, flutter::BinaryReply reply) {
    const uint8_t first[] = {1};
    const uint8_t second[] = {2};
    reply(first, 1);
    reply(second, 1);
  });
  CerrCapture capture;
  // The message content is irrelevant here; only the handler's replies are checked.
  auto delivery = engine_stub::DeliverMessage("raw", {9});
  EXPECT_EQ(Hex(delivery.response), "01");
  EXPECT_EQ(engine_stub::EventsOfKind(EventKind::kResponseSent).size(), 1u);
  EXPECT_TRUE(engine_stub::EventsOfKind(EventKind::kResponseRepeated).empty());
  EXPECT_NE(capture.text().find("more than once"), std::string::npos);
}

// The handler gets the delivered bytes as a pointer and size; replying with null and size 0 sends
// an empty reply.
TEST_F(EngineWrapper, RawHandlerSeesTheMessageBytes) {
  CreateController();
  std::vector<uint8_t> seen;
  controller_->engine()->messenger()->SetMessageHandler(
      "raw", [&seen](const uint8_t* message, size_t size, flutter::BinaryReply reply) {
        seen.assign(message, message + size);
        reply(nullptr, 0);
      });
  engine_stub::DeliverMessage("raw", {1, 2, 3});
  EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3}));
}

// ---- Method channel: outgoing calls ----

TEST_F(EngineWrapper, InvokeMethodWithoutResultSendsTheEncodedCall) {
  // Invoking without a result handler sends a message that expects no reply, and its bytes must
  // equal the codec's own encoding of the same call.
  Channel* channel = CreateChannel();
  channel->InvokeMethod("deleteFileCompletionHandle",
                        std::make_unique<EncodableValue>(
                            EncodableMap{{EncodableValue("identifier"), EncodableValue("a/b")}}));
  channel->InvokeMethod("noArguments", nullptr);
  auto sent = engine_stub::EventsOfKind(EventKind::kMessageSent);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].channel, kChannel);
  EXPECT_FALSE(sent[0].expects_reply);
  EXPECT_EQ(sent[0].bytes,
            EncodeCall("deleteFileCompletionHandle",
                       std::make_unique<EncodableValue>(
                           EncodableMap{{EncodableValue("identifier"), EncodableValue("a/b")}})));
  EXPECT_EQ(Hex(sent[1].bytes), Hex(EncodeCall("noArguments")));
  // Null arguments are still written into the message rather than omitted; the test expects its
  // last byte to be zero.
  EXPECT_EQ(sent[1].bytes.back(), 0x00);
}

// Reply bytes from the other side, and the text RecordingResult must log for them.
struct ReplyCase {
  const char* name;
  const char* reply;
  const char* outcome;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class WrapperInvokeReplies : public EngineWrapper, public ::testing::WithParamInterface<ReplyCase> {};

// The result handler runs only when the reply arrives, not when the call is sent, so the log is
// still empty here.
TEST_P(WrapperInvokeReplies, ReachTheResultHandler) {
  Channel* channel = CreateChannel();
  std::string log;
  channel->InvokeMethod("ask", std::make_unique<EncodableValue>(int32_t{1}),
                        std::make_unique<RecordingResult>(&log));
  auto sent = engine_stub::EventsOfKind(EventKind::kMessageSent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].expects_reply);
  EXPECT_EQ(log, "");
  // Absorbs any stderr output from handling the reply so it does not clutter the test output.
  CerrCapture capture;
  ASSERT_TRUE(engine_stub::AnswerHostMessage(sent[0].id, Bytes(GetParam().reply)));
  EXPECT_EQ(log, GetParam().outcome);
  // A reply is delivered once.
  EXPECT_FALSE(engine_stub::AnswerHostMessage(sent[0].id, Bytes("00 01")));
  EXPECT_EQ(log, GetParam().outcome);
}

// An empty reply means not implemented, and bytes that fail to decode become a malformed_reply
// error sent to the result handler.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapperInvokeReplies,
    ::testing::Values(ReplyCase{"success", "00 01", "success true"},
                      ReplyCase{"not_implemented", "", "not implemented"},
                      ReplyCase{"error", "01 07 01 63 07 01 6d 00", "error c m"},
                      ReplyCase{"malformed", "00 07 09",
                                "error malformed_reply The reply cannot be decoded."}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// The standard codec cannot encode a custom value, so nothing is sent and the result handler gets
// an error instead.
TEST_F(EngineWrapper, CallThatCannotBeEncodedIsNotSent) {
  Channel* channel = CreateChannel();
  std::string log;
  CerrCapture capture;
  channel->InvokeMethod(
      "m", std::make_unique<EncodableValue>(flutter::CustomEncodableValue(std::string("x"))),
      std::make_unique<RecordingResult>(&log));
  EXPECT_TRUE(engine_stub::EventsOfKind(EventKind::kMessageSent).empty());
  // rfind with position 0 is a prefix test: only the error prefix of the log is checked.
  EXPECT_EQ(log.rfind("error", 0), 0u);
}

// A call invoked by a handler before it answers is sent at once, so the other side sees the
// completion call before the reply.
TEST_F(EngineWrapper, CallsSentByAHandlerGoOutBeforeItsReply) {
  Channel* channel = CreateChannel();
  channel->SetMethodCallHandler([channel](const MethodCall<EncodableValue>& call, Result result) {
    channel->InvokeMethod(call.method_name() + "CompletionHandle",
                          std::make_unique<EncodableValue>(true));
    result->Success(EncodableValue(true));
  });
  // Clearing drops the setup events, so the recorded order starts with the delivery.
  engine_stub::ClearEvents();
  auto delivery = engine_stub::DeliverMessage(kChannel, EncodeCall("uploadFile"));
  auto kinds = Kinds(engine_stub::Events());
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::kMessageDelivered, EventKind::kMessageSent,
                                           EventKind::kResponseSent}));
  auto sent = engine_stub::EventsOfKind(EventKind::kMessageSent);
  ASSERT_EQ(sent.size(), 1u);
  auto completion = StandardMethodCodec::GetInstance().DecodeMethodCall(sent[0].bytes);
  ASSERT_TRUE(completion);
  EXPECT_EQ(completion->method_name(), "uploadFileCompletionHandle");
  EXPECT_EQ(Hex(delivery.response), "00 01");
}

// Destroying a channel after its controller must not call the stub, not even to remove its
// handler; no events may be recorded.
TEST_F(EngineWrapper, ChannelOutlivingTheControllerIsDestroyedWithoutTouchingIt) {
  Channel* channel = CreateChannel();
  channel->SetMethodCallHandler([](const MethodCall<EncodableValue>&, Result result) {
    result->Success();
  });
  controller_.reset();
  engine_stub::ClearEvents();
  channel_.reset();
  EXPECT_TRUE(engine_stub::Events().empty());
}

// A name with no handler is still answered, with an empty reply.
TEST_F(EngineWrapper, MessageOnAChannelWithoutHandlerIsAnsweredEmpty) {
  CreateController();
  auto delivery = engine_stub::DeliverMessage("nobody.listens", EncodeCall("m"));
  EXPECT_FALSE(delivery.had_handler);
  EXPECT_TRUE(delivery.answered);
  EXPECT_TRUE(delivery.response.empty());
}

// With a null messenger, setting a handler and invoking without a result do nothing, while an
// invoke with a result handler answers it with an error.
TEST(MethodChannelWithoutMessenger, DoesNothingAndAnswersAResultWithAnError) {
  Channel channel(nullptr, kChannel, &StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler([](const MethodCall<EncodableValue>&, Result) {});
  channel.InvokeMethod("m", nullptr);
  std::string log;
  channel.InvokeMethod("m", nullptr, std::make_unique<RecordingResult>(&log));
  EXPECT_EQ(log.rfind("error", 0), 0u);
}

}  // namespace
