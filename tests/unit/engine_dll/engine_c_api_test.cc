// The engine library's C functions called directly, without the Dart side:
// bad arguments are refused without a crash, and engine creation follows the
// assets folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "flutter_windows.h"
#include "plugin_registrations.h"
#include "temp_dir.h"

namespace {

// The engine's three paths in a folder of the case's own.
struct Properties {
  // Members are built in declaration order, so `folder` exists before the three paths are derived
  // from it. Nothing is created on disk here, so `Create` returns null until `MakeAssets` has run.
  Properties()
      : assets((folder.path() / L"flutter_assets").wstring()),
        icu((folder.path() / L"icudtl.dat").wstring()),
        aot((folder.path() / L"app.so").wstring()) {
    // `value` holds raw pointers into this object's own strings. The object is therefore used in
    // place and must outlive each `Create` call that reads it.
    value.assets_path = assets.c_str();
    value.icu_data_path = icu.c_str();
    value.aot_library_path = aot.c_str();
    // The entrypoint is an empty string rather than null; one test later sets it to null to show
    // both forms are accepted.
    value.dart_entrypoint = "";
  }
  // CreateDirectoryW returns nonzero on success. It fails if the folder already exists, so each
  // case calls this once.
  bool MakeAssets() const { return CreateDirectoryW(assets.c_str(), nullptr) != FALSE; }
  FlutterDesktopEngineRef Create() const { return FlutterDesktopEngineCreate(&value); }

  velmora_test::TempDir folder;
  std::wstring assets, icu, aot;
  FlutterDesktopEngineProperties value{};
};

// A do-nothing handler, so that registering and replacing callbacks can be exercised without any
// message arriving.
void IgnoreMessage(FlutterDesktopMessengerRef, const FlutterDesktopMessage*, void*) {}

TEST(EngineCApi, CreateNeedsAnExistingAssetsFolder) {
  Properties properties;
  // The assets folder is still missing here, so creation must fail; the same properties then
  // succeed once the folder is made.
  EXPECT_EQ(properties.Create(), nullptr);

  ASSERT_TRUE(properties.MakeAssets());
  FlutterDesktopEngineRef engine = properties.Create();
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(FlutterDesktopEngineGetMessenger(engine), nullptr);
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));
}

TEST(EngineCApi, CreateRefusesMissingProperties) {
  // This covers both a null properties pointer and a zeroed struct, whose paths are all null.
  EXPECT_EQ(FlutterDesktopEngineCreate(nullptr), nullptr);
  FlutterDesktopEngineProperties empty{};
  EXPECT_EQ(FlutterDesktopEngineCreate(&empty), nullptr);
}

TEST(EngineCApi, ToleratesOddArgumentLists) {
  Properties properties;
  ASSERT_TRUE(properties.MakeAssets());
  // The argument array has a null entry in the middle, together with a null entrypoint. Creation
  // must still succeed.
  const char* with_null[] = {"a", nullptr, "c"};
  properties.value.dart_entrypoint = nullptr;
  properties.value.dart_entrypoint_argc = 3;
  properties.value.dart_entrypoint_argv = with_null;
  FlutterDesktopEngineRef engine = FlutterDesktopEngineCreate(&properties.value);
  ASSERT_NE(engine, nullptr);
  FlutterDesktopEngineDestroy(engine);

  properties.value.dart_entrypoint_argc = 5;  // no array at all
  properties.value.dart_entrypoint_argv = nullptr;
  engine = FlutterDesktopEngineCreate(&properties.value);
  ASSERT_NE(engine, nullptr);
  FlutterDesktopEngineDestroy(engine);
}

TEST(EngineCApi, NullHandlesAreRefusedQuietly) {
  EXPECT_FALSE(FlutterDesktopEngineDestroy(nullptr));
  EXPECT_EQ(FlutterDesktopEngineGetMessenger(nullptr), nullptr);
  EXPECT_EQ(FlutterDesktopEngineGetPluginRegistrar(nullptr, "x"), nullptr);
  FlutterDesktopEngineReloadSystemFonts(nullptr);
  FlutterDesktopEngineSetNextFrameCallback(nullptr, nullptr, nullptr);
  EXPECT_EQ(FlutterDesktopViewControllerCreate(100, 100, nullptr), nullptr);
  FlutterDesktopViewControllerDestroy(nullptr);
  EXPECT_EQ(FlutterDesktopViewControllerGetEngine(nullptr), nullptr);
  EXPECT_EQ(FlutterDesktopViewControllerGetView(nullptr), nullptr);
  FlutterDesktopViewControllerForceRedraw(nullptr);
  // The result is preset to 5, so the later check shows that a refused call leaves the caller's
  // result untouched.
  LRESULT result = 5;
  EXPECT_FALSE(FlutterDesktopViewControllerHandleTopLevelWindowProc(nullptr, nullptr, WM_USER, 0, 0, &result));
  EXPECT_EQ(result, 5);
  EXPECT_EQ(FlutterDesktopViewGetHWND(nullptr), nullptr);
  EXPECT_EQ(FlutterDesktopPluginRegistrarGetMessenger(nullptr), nullptr);
  EXPECT_FALSE(FlutterDesktopMessengerSend(nullptr, "c", nullptr, 0));
  EXPECT_FALSE(FlutterDesktopMessengerSendWithReply(nullptr, "c", nullptr, 0, nullptr, nullptr));
  FlutterDesktopMessengerSetCallback(nullptr, "c", IgnoreMessage, nullptr);
  FlutterDesktopMessengerSendResponse(nullptr, nullptr, nullptr, 0);
  // A plugin handed no registrar sets nothing up.
  UrlLauncherWindowsRegisterWithRegistrar(nullptr);
}

TEST(EngineCApi, MessengerRefusesBadArgumentsAndForeignHandles) {
  Properties properties;
  ASSERT_TRUE(properties.MakeAssets());
  FlutterDesktopEngineRef engine = properties.Create();
  ASSERT_NE(engine, nullptr);
  FlutterDesktopMessengerRef messenger = FlutterDesktopEngineGetMessenger(engine);
  // The order of checks is: a null channel is refused, then null data with a nonzero size is
  // refused, then null data with size 0 is sent as an empty message.
  EXPECT_FALSE(FlutterDesktopMessengerSend(messenger, nullptr, nullptr, 0));
  EXPECT_FALSE(FlutterDesktopMessengerSend(messenger, "c", nullptr, 4));
  EXPECT_TRUE(FlutterDesktopMessengerSend(messenger, "c", nullptr, 0));
  // A pointer that the engine never handed out is reported, not used.
  alignas(16) unsigned char fake[64] = {};
  FlutterDesktopMessengerSendResponse(
      messenger, reinterpret_cast<const FlutterDesktopMessageResponseHandle*>(fake), nullptr, 0);
  // Setting a handler, clearing it, then clearing a channel that never had one must all be
  // accepted without effect.
  FlutterDesktopMessengerSetCallback(messenger, "c", IgnoreMessage, nullptr);
  FlutterDesktopMessengerSetCallback(messenger, "c", nullptr, nullptr);
  FlutterDesktopMessengerSetCallback(messenger, "never set", nullptr, nullptr);
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));
}

// Without a Dart side a message sent with a reply is answered empty, on the
// thread that created the engine, from its message loop.
TEST(EngineCApi, IdleEngineAnswersRepliesEmptyOnTheUiThread) {
  Properties properties;
  ASSERT_TRUE(properties.MakeAssets());
  FlutterDesktopEngineRef engine = properties.Create();
  ASSERT_NE(engine, nullptr);
  struct Seen {
    int calls = 0;
    // The size starts at 99, so a reading of 0 afterwards proves the reply callback actually wrote
    // it.
    size_t size = 99;
    DWORD thread = 0;
  } seen;
  auto on_reply = [](const uint8_t*, size_t size, void* user_data) {
    auto* s = static_cast<Seen*>(user_data);
    ++s->calls;
    s->size = size;
    s->thread = GetCurrentThreadId();
  };
  const uint8_t byte = 1;
  ASSERT_TRUE(FlutterDesktopMessengerSendWithReply(FlutterDesktopEngineGetMessenger(engine), "c",
                                                   &byte, 1, on_reply, &seen));
  EXPECT_EQ(seen.calls, 0);  // not from inside the call
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.size, 0u);
  EXPECT_EQ(seen.thread, GetCurrentThreadId());
  FlutterDesktopEngineDestroy(engine);
}

// A failing view controller still takes the engine (and destroys it).
TEST(EngineCApi, ViewControllerOfNegativeSizeFailsAndTakesTheEngine) {
  Properties properties;
  ASSERT_TRUE(properties.MakeAssets());
  FlutterDesktopEngineRef engine = properties.Create();
  ASSERT_NE(engine, nullptr);
  // Width -1 is the failing case; the height of 10 is valid. No destroy call follows for the
  // engine.
  EXPECT_EQ(FlutterDesktopViewControllerCreate(-1, 10, engine), nullptr);
}

TEST(EngineCApi, ViewControllerOwnsEngineAndView) {
  Properties properties;
  ASSERT_TRUE(properties.MakeAssets());
  FlutterDesktopEngineRef engine = properties.Create();
  ASSERT_NE(engine, nullptr);
  // A 200 by 150 controller must report the very engine it was given and a child window whose
  // client area matches.
  FlutterDesktopViewControllerRef controller = FlutterDesktopViewControllerCreate(200, 150, engine);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(FlutterDesktopViewControllerGetEngine(controller), engine);
  HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller));
  ASSERT_NE(view, nullptr);
  RECT area;
  GetClientRect(view, &area);
  EXPECT_EQ(area.right, 200);
  EXPECT_EQ(area.bottom, 150);
  EXPECT_TRUE(GetWindowLongW(view, GWL_STYLE) & WS_CHILD);
  LRESULT result = 5;
  // WM_SIZE with a null window handle is not taken by the controller, so `result` must stay 5.
  EXPECT_FALSE(FlutterDesktopViewControllerHandleTopLevelWindowProc(controller, nullptr, WM_SIZE, 0, 0, &result));
  EXPECT_EQ(result, 5);
  // Destroying the controller must also destroy its view window. The engine is not destroyed
  // separately here.
  FlutterDesktopViewControllerDestroy(controller);
  EXPECT_FALSE(IsWindow(view));
}

TEST(EngineCApi, DpiOfAMonitorAndOfNone) {
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  EXPECT_GE(FlutterDesktopGetDpiForMonitor(primary), 96u);
  // The primary monitor reports at least 96 DPI, and a null monitor falls back to exactly 96.
  EXPECT_EQ(FlutterDesktopGetDpiForMonitor(nullptr), 96u);
}

}  // namespace
