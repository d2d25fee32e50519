/*
 * Runs Win32Window against a real message queue on the test thread and checks creation, message
 * routing, child content layout, activation, DPI changes, the dark title bar, the ways a window
 * can close and class registration. RecordingWindow adds counters and a message log to the hooks
 * without changing what the base class does, and ChildWindow supplies a child handle for
 * SetChildContent to take over. Win32WindowTest::SetUp has to run first in every case: it gives
 * each case an empty position folder and clears any stale WM_QUIT, so that ExpectSaved and
 * TakeQuitMessage only see effects of the current case. The theme tests swap
 * win32_window_internal::g_set_window_attribute for a recorder and then put the saved pointer
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "prefix_state.h"
#include "win32_window.h"
#include "window_position.h"

namespace {

// The class name the tests expect Create to register; the tests look it up directly and also
// create a window of this class without any object behind it.
constexpr wchar_t kClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// Records what the hooks see; can make OnCreate fail.
class RecordingWindow : public Win32Window {
 public:
  using Win32Window::MessageHandler;

  // This is ANDed with the base result, so setting it to false makes Create fail only after the
  // base OnCreate has already run.
  bool on_create_result = true;
  int on_create_calls = 0;
  int on_destroy_calls = 0;
  // Holds every message that reaches the overridden handler, in the order it arrived, so tests can
  // check which messages were passed on to the object and which were not.
  std::vector<UINT> messages;
  // Messages that arrived while the object had a different (or no) handle.
  int handle_mismatches = 0;

 protected:
  bool OnCreate() override {
    ++on_create_calls;
    return Win32Window::OnCreate() && on_create_result;
  }

  void OnDestroy() override {
    ++on_destroy_calls;
    Win32Window::OnDestroy();
  }

  LRESULT MessageHandler(HWND window, UINT const message, WPARAM const wparam,
                         LPARAM const lparam) noexcept override {
    messages.push_back(message);
    // WM_NCDESTROY is left out of the count, so the check does not depend on whether GetHandle()
    // has already been cleared when that last message arrives.
    if (message != WM_NCDESTROY && GetHandle() != window) ++handle_mismatches;
    return Win32Window::MessageHandler(window, message, wparam, lparam);
  }
};

// Reports true while a class with kClassName is registered in this module; used to follow
// registration across the lives of several window objects.
bool ClassRegistered() {
  WNDCLASSEXW info = {};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info) != FALSE;
}

// Returns the window's rectangle in screen coordinates, or all zeros if GetWindowRect fails.
RECT WindowRect(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

void ExpectRect(const RECT& rect, LONG left, LONG top, LONG right,
                LONG bottom) {
  EXPECT_EQ(rect.left, left);
  EXPECT_EQ(rect.top, top);
  EXPECT_EQ(rect.right, right);
  EXPECT_EQ(rect.bottom, bottom);
}

// Reads the file back with the same reader the program uses, so a check passes only if the saved
// bytes decode to these four values.
void ExpectSaved(int32_t x, int32_t y, int32_t width, int32_t height) {
  const WindowPosition p = ReadWindowPosition(kWindowPositionFile);
  EXPECT_EQ(p.x, x);
  EXPECT_EQ(p.y, y);
  EXPECT_EQ(p.width, width);
  EXPECT_EQ(p.height, height);
}

// Takes a pending WM_QUIT off this thread's queue.
bool TakeQuitMessage(WPARAM* code) {
  // Filtering on WM_QUIT alone leaves every other queued message in place.
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  *code = msg.wParam;
  return true;
}

// Runs each pending message through its window procedure so that work queued by ShowWindow is done
// before the next check; any WM_QUIT met here is removed and dropped.
void DrainMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A window to hand over as child content: a child of its own temporary
// parent, as the engine's view is before it is embedded.
class ChildWindow {
 public:
  // The child starts with WS_CHILD under a real parent of its own, so SetChildContent must move it
  // away from another parent and not just adopt a top-level window.
  ChildWindow() {
    parent_ = CreateWindowExW(0, L"STATIC", L"holder", WS_OVERLAPPED, 0, 0,
                              50, 50, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    child_ = CreateWindowExW(0, L"STATIC", L"child", WS_CHILD | WS_VISIBLE, 0,
                             0, 10, 10, parent_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  // The IsWindow check covers the case where the child has already been destroyed together with a
  // window it was moved into.
  ~ChildWindow() {
    if (IsWindow(child_)) DestroyWindow(child_);
    DestroyWindow(parent_);
  }
  HWND get() const { return child_; }

 private:
  // Owned by this object and destroyed in the destructor after the child.
  HWND parent_ = nullptr;
  HWND child_ = nullptr;
};

// Every case gets an empty Documents\velmora, so that destroying a window
// saves somewhere it can be checked, and the user's folder comes back after.
class Win32WindowTest : public ::testing::Test {
 protected:
  // CreateFolder must succeed before any window saves on close. The loop then clears every WM_QUIT
  // left by earlier cases on this thread, so a quit check only sees what the current case posts.
  void SetUp() override {
    ASSERT_TRUE(folder_.CreateFolder());
    WPARAM code;
    while (TakeQuitMessage(&code)) {
    }
  }

  VelmoraFolderGuard folder_;
};

TEST_F(Win32WindowTest, CreateMakesAHiddenWindowAtTheGivenRectangle) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"velmora test", Win32Window::Point(30, 40),
                            Win32Window::Size(500, 600)));
  HWND handle = window.GetHandle();
  ASSERT_TRUE(IsWindow(handle));
  EXPECT_FALSE(IsWindowVisible(handle));
  EXPECT_EQ(window.on_create_calls, 1);

  wchar_t name[64] = {};
  GetClassNameW(handle, name, 64);
  EXPECT_STREQ(name, kClassName);
  wchar_t title[64] = {};
  GetWindowTextW(handle, title, 64);
  EXPECT_STREQ(title, L"velmora test");
  // Masking with WS_OVERLAPPEDWINDOW means extra style bits on the window do not affect the check.
  EXPECT_EQ(GetWindowLongPtrW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW,
            static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
  // At 96 DPI logical and physical pixels are the same.
  ExpectRect(WindowRect(handle), 30, 40, 530, 640);

  // Show reports whether the window was visible before.
  EXPECT_FALSE(window.Show());
  // The first Show returned false and the second returns true, because the window is visible only
  // after the first call.
  EXPECT_TRUE(IsWindowVisible(handle));
  EXPECT_TRUE(window.Show());
}

// A damaged position file: x + width past INT32_MAX would leave the window
// without a client area. It opens at the defaults, and closing it saves where
// it really was.
TEST_F(Win32WindowTest, CreateOpensAtTheDefaultsWhenAnEdgeDoesNotFit32Bits) {
  struct Case {
    Win32Window::Point origin;
    Win32Window::Size size;
  };
  // Each case pushes one edge past the 32-bit range. For example, 10 + 480 is fine for x, but
  // INT32_MAX - 100 + 960 for y is not, and INT32_MIN + 1 plus a width of -480 goes below
  // INT32_MIN. Each case is expected to fall back to origin 10,10 with size 480x960.
  const Case cases[] = {
      {Win32Window::Point(INT32_MAX, 10), Win32Window::Size(480, 960)},
      {Win32Window::Point(10, INT32_MAX - 100), Win32Window::Size(480, 960)},
      {Win32Window::Point(INT32_MIN + 1, 10), Win32Window::Size(-480, 960)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y << ","
                                    << c.size.width << "," << c.size.height);
    RecordingWindow window;
    ASSERT_TRUE(window.Create(L"t", c.origin, c.size));
    // 490 and 970 are the default origin plus the default size: 10 + 480 and 10 + 960.
    ExpectRect(WindowRect(window.GetHandle()), 10, 10, 490, 970);
    const RECT client = window.GetClientArea();
    EXPECT_GT(client.right - client.left, 0);
    EXPECT_GT(client.bottom - client.top, 0);
    // Destroy saves the rectangle the window really has, so the damaged values in the file are
    // replaced by the defaults.
    window.Destroy();
    ExpectSaved(10, 10, 480, 960);
  }
}

TEST_F(Win32WindowTest, HandlerNeverSeesNcCreateAndAlwaysHasTheHandle) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(10, 10),
                            Win32Window::Size(300, 300)));
  // Calling Show before Destroy means the log covers both show-time and teardown messages.
  window.Show();
  window.Destroy();
  ASSERT_FALSE(window.messages.empty());
  // WM_NCCREATE never reaches the overridden handler.
  for (UINT message : window.messages) EXPECT_NE(message, UINT{WM_NCCREATE});
  EXPECT_EQ(window.handle_mismatches, 0);
  // WM_DESTROY must appear in the log, which shows that teardown messages are still routed to the
  // object.
  EXPECT_NE(std::find(window.messages.begin(), window.messages.end(),
                      UINT{WM_DESTROY}),
            window.messages.end());
}

struct ResizeCase {
  int width;
  int height;
};

// Lets gtest show each parameter as "WIDTHxHEIGHT" in test output.
void PrintTo(const ResizeCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height;
}

class ChildContentTest : public Win32WindowTest,
                         public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ChildContentTest, ChildKeepsFillingTheClientArea) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(20, 20),
                            Win32Window::Size(400, 500)));
  ChildWindow child;
  ASSERT_TRUE(IsWindow(child.get()));
  // After this call the child's parent must be the window, replacing its temporary parent.
  window.SetChildContent(child.get());
  EXPECT_EQ(GetParent(child.get()), window.GetHandle());

  // GetWindowRect gives the child's rectangle in screen coordinates. MapWindowPoints with a count
  // of 2 converts both corners of that RECT into the window's client coordinates, so the result
  // can be compared with GetClientArea edge by edge.
  auto expect_fills = [&]() {
    RECT client = window.GetClientArea();
    RECT child_rect = WindowRect(child.get());
    MapWindowPoints(HWND_DESKTOP, window.GetHandle(),
                    reinterpret_cast<POINT*>(&child_rect), 2);
    ExpectRect(child_rect, client.left, client.top, client.right,
               client.bottom);
  };
  expect_fills();

  // One case is 400x500, the size the window was created with, so a resize call that does not
  // change the size must also leave the child filling the client area.
  const ResizeCase& c = GetParam();
  SetWindowPos(window.GetHandle(), nullptr, 0, 0, c.width, c.height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client = window.GetClientArea();
  // The window must still have a client area after the resize.
  EXPECT_GT(client.right, 0);
  expect_fills();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChildContentTest,
                         ::testing::Values(ResizeCase{640, 480},
                                           ResizeCase{300, 900},
                                           ResizeCase{1000, 700},
                                           ResizeCase{400, 500}));

// Neither message may fail when no child content has been set; each must return 0.
TEST_F(Win32WindowTest, SizeAndActivateWithoutChildReturnZero) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(20, 20),
                            Win32Window::Size(400, 500)));
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_SIZE, SIZE_RESTORED,
                         MAKELPARAM(100, 100)),
            0);
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
}

class ActivationTest : public Win32WindowTest,
                       public ::testing::WithParamInterface<WPARAM> {};

TEST_P(ActivationTest, ActivationFocusesTheChildWhateverTheState) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(20, 20),
                            Win32Window::Size(400, 500)));
  window.Show();
  ChildWindow child;
  window.SetChildContent(child.get());
  // Setting child content also moves keyboard focus to the child.
  EXPECT_EQ(GetFocus(), child.get());

  // Focus is moved back to the window first, so the check after WM_ACTIVATE shows that the
  // activation handler itself moved it.
  SetFocus(window.GetHandle());
  ASSERT_EQ(GetFocus(), window.GetHandle());
  // Even WA_INACTIVE hands focus to the child; the handler does not look at the activation state.
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_ACTIVATE, GetParam(), 0), 0);
  EXPECT_EQ(GetFocus(), child.get());
}

INSTANTIATE_TEST_SUITE_P(States, ActivationTest,
                         ::testing::Values(WPARAM{WA_ACTIVE},
                                           WPARAM{WA_CLICKACTIVE},
                                           WPARAM{WA_INACTIVE}));

TEST_F(Win32WindowTest, DpiChangedMovesToTheSuggestedRectangle) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(20, 20),
                            Win32Window::Size(400, 500)));
  ChildWindow child;
  window.SetChildContent(child.get());
  // WM_DPICHANGED carries a pointer to the suggested rectangle in LPARAM; 144 is the new DPI,
  // passed in both halves of WPARAM.
  RECT suggested = {100, 110, 700, 910};
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);
  ExpectRect(WindowRect(window.GetHandle()), 100, 110, 700, 910);
  RECT client = window.GetClientArea();
  RECT child_rect = {};
  // The child's client size must match the window's new client size, so the DPI handler also
  // resizes the child content.
  GetClientRect(child.get(), &child_rect);
  EXPECT_EQ(child_rect.right, client.right - client.left);
  EXPECT_EQ(child_rect.bottom, client.bottom - client.top);
}

// Under Wine the attribute is accepted but not painted, so the setter is
// swapped for one that records the value.
struct AttributeCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
};
// A single log shared by both theme tests; each of them clears it before the window is created.
std::vector<AttributeCall> g_attribute_calls;

// Stores the pointed-to value as a BOOL and the size as given; the tests then check that the size
// is 4. Returning S_OK tells the caller the call succeeded.
HRESULT WINAPI RecordAttribute(HWND window, DWORD attribute, LPCVOID data,
                               DWORD size) {
  g_attribute_calls.push_back(
      {window, attribute, *static_cast<const BOOL*>(data), size});
  return S_OK;
}

// The kinds of registry value ThemeValueGuard can write for the theme setting: none, DWORD, QWORD
// or string.
enum class ThemeValue { kMissing, kDword, kQword, kString };

// expect_call says whether Create should call the setter at all; expect_dark is the BOOL that call
// must pass.
struct ThemeCase {
  const char* name;
  ThemeValue kind;
  DWORD value;
  bool expect_call;
  BOOL expect_dark;
};

void PrintTo(const ThemeCase& c, std::ostream* os) { *os << c.name; }

class ThemeTest : public Win32WindowTest,
                  public ::testing::WithParamInterface<ThemeCase> {
 protected:
  // The base SetUp runs first so that the folder and the queue are ready. The real setter is saved
  // before the recorder replaces it.
  void SetUp() override {
    Win32WindowTest::SetUp();
    g_attribute_calls.clear();
    original_ = win32_window_internal::g_set_window_attribute;
    win32_window_internal::g_set_window_attribute = &RecordAttribute;
  }
  // original_ is still null if SetUp stopped before replacing the setter, and in that case there
  // is nothing to put back.
  void TearDown() override {
    if (original_) win32_window_internal::g_set_window_attribute = original_;
  }

  // kString writes the decimal text of value, so only the type of the stored value differs from
  // the kDword case.
  bool Apply(const ThemeCase& c) {
    switch (c.kind) {
      case ThemeValue::kMissing: return theme_.Remove();
      case ThemeValue::kDword: return theme_.SetDword(c.value);
      case ThemeValue::kQword: return theme_.SetQword(c.value);
      case ThemeValue::kString: return theme_.SetString(std::to_wstring(c.value));
    }
    return false;
  }

  ThemeValueGuard theme_;
  win32_window_internal::SetWindowAttributeFunction original_ = nullptr;
};

TEST_P(ThemeTest, CreateFollowsAppsUseLightTheme) {
  const ThemeCase& c = GetParam();
  ASSERT_TRUE(Apply(c));
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(20, 20),
                            Win32Window::Size(400, 500)));
  if (!c.expect_call) {
    EXPECT_TRUE(g_attribute_calls.empty());
    return;
  }
  // Create must call the setter exactly once, for this window, with attribute 20 and a 4-byte
  // value.
  ASSERT_EQ(g_attribute_calls.size(), 1u);
  EXPECT_EQ(g_attribute_calls[0].window, window.GetHandle());
  EXPECT_EQ(g_attribute_calls[0].attribute, 20u);
  EXPECT_EQ(g_attribute_calls[0].size, 4u);
  EXPECT_EQ(g_attribute_calls[0].value, c.expect_dark);
}

// Only a DWORD value is used for the theme: 0 gives dark (TRUE), while 1 or 2 gives FALSE, so any
// non-zero DWORD means light. A missing, string or QWORD value leads to no call. Each case is
// named after its name field.
INSTANTIATE_TEST_SUITE_P(
    Registry, ThemeTest,
    ::testing::Values(
        ThemeCase{"Dark", ThemeValue::kDword, 0, true, TRUE},
        ThemeCase{"Light", ThemeValue::kDword, 1, true, FALSE},
        ThemeCase{"OtherNonZero", ThemeValue::kDword, 2, true, FALSE},
        ThemeCase{"Missing", ThemeValue::kMissing, 0, false, FALSE},
        ThemeCase{"String", ThemeValue::kString, 0, false, FALSE},
        ThemeCase{"Qword", ThemeValue::kQword, 0, false, FALSE}),
    [](const ::testing::TestParamInfo<ThemeCase>& info) {
      return std::string(info.param.name);
    });

// This test swaps the setter by hand because it does not use the ThemeTest fixture.
TEST_F(Win32WindowTest, ColorizationChangeReadsTheThemeAgain) {
  ThemeValueGuard theme;
  g_attribute_calls.clear();
  auto original = win32_window_internal::g_set_window_attribute;
  win32_window_internal::g_set_window_attribute = &RecordAttribute;

  // The theme is light when the window is created, so the first recorded call passes FALSE.
  ASSERT_TRUE(theme.SetDword(1));
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(20, 20),
                            Win32Window::Size(400, 500)));
  // After the theme is switched to dark, the colorization message must apply the setting again and
  // pass TRUE.
  ASSERT_TRUE(theme.SetDword(0));
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED,
                         0, 0),
            0);
  // When the value is removed, the next colorization message must make no call, which keeps the
  // count at two.
  ASSERT_TRUE(theme.Remove());
  SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);

  // The real setter is put back before the checks below, so a failed size check does not leave the
  // recorder in place.
  win32_window_internal::g_set_window_attribute = original;
  ASSERT_EQ(g_attribute_calls.size(), 2u);
  EXPECT_EQ(g_attribute_calls[0].value, FALSE);
  EXPECT_EQ(g_attribute_calls[1].value, TRUE);
}

enum class CloseBy { kDestroy, kCloseMessage, kDestructor };

// quit_on_close is passed to SetQuitOnClose before the window is closed.
struct CloseCase {
  const char* name;
  CloseBy how;
  bool quit_on_close;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseTest : public Win32WindowTest,
                  public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, SavesThePositionAndPostsQuitOnlyWhenAsked) {
  const CloseCase& c = GetParam();
  auto window = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(window->Create(L"t", Win32Window::Point(30, 40),
                             Win32Window::Size(500, 600)));
  window->SetQuitOnClose(c.quit_on_close);
  // Create's own Destroy has run the hook once already.
  window->on_destroy_calls = 0;
  HWND handle = window->GetHandle();
  // Saves where the window is now, not where it was created.
  SetWindowPos(handle, nullptr, 60, 70, 520, 640,
               SWP_NOZORDER | SWP_NOACTIVATE);

  switch (c.how) {
    case CloseBy::kDestroy:
      window->Destroy();
      // Destroy, then the Destroy that WM_DESTROY runs.
      EXPECT_EQ(window->on_destroy_calls, 2);
      break;
    case CloseBy::kCloseMessage:
      // The default handling of WM_CLOSE destroys the window, and OnDestroy runs once through
      // WM_DESTROY.
      SendMessageW(handle, WM_CLOSE, 0, 0);
      EXPECT_EQ(window->on_destroy_calls, 1);
      break;
    case CloseBy::kDestructor:
      // After reset the pointer is null, so the block that checks the object is skipped for this
      // way of closing.
      window.reset();
      break;
  }
  EXPECT_FALSE(IsWindow(handle));
  if (window) {
    EXPECT_EQ(window->GetHandle(), nullptr);
    // The object outlives its window; the class stays registered.
    EXPECT_TRUE(ClassRegistered());
    // With no window, GetClientArea returns an all-zero rectangle.
    RECT empty = window->GetClientArea();
    ExpectRect(empty, 0, 0, 0, 0);
  }
  ExpectSaved(60, 70, 520, 640);
  // The saved file is exactly one record of four 32-bit values, which is 16 bytes.
  EXPECT_EQ(ReadAllBytes(PositionFilePath()).size(), 16u);

  // The starting value 99 is not 0, so the exit-code check fails if TakeQuitMessage does not
  // overwrite it.
  WPARAM code = 99;
  if (c.quit_on_close) {
    ASSERT_TRUE(TakeQuitMessage(&code));
    EXPECT_EQ(code, 0u);
  }
  // At most one WM_QUIT is posted per close, and none at all when quitting was not requested.
  EXPECT_FALSE(TakeQuitMessage(&code));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseTest,
    ::testing::Values(CloseCase{"DestroyQuit", CloseBy::kDestroy, true},
                      CloseCase{"DestroyNoQuit", CloseBy::kDestroy, false},
                      CloseCase{"CloseQuit", CloseBy::kCloseMessage, true},
                      CloseCase{"CloseNoQuit", CloseBy::kCloseMessage, false},
                      CloseCase{"DestructorQuit", CloseBy::kDestructor, true},
                      CloseCase{"DestructorNoQuit", CloseBy::kDestructor,
                                false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(Win32WindowTest, ClosingWithoutTheFolderSavesNothing) {
  // This succeeds because SetUp left the folder empty, and RemoveDirectoryW only removes empty
  // directories.
  RemoveDirectoryW(VelmoraFolder().c_str());
  ASSERT_FALSE(PathExists(VelmoraFolder()));
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(30, 40),
                            Win32Window::Size(500, 600)));
  window.Destroy();
  // Closing the window does not create the folder again.
  EXPECT_FALSE(PathExists(VelmoraFolder()));
}

// A window closed while minimized saves where it will be restored to, not
// the system's parking spot off every screen.
TEST_F(Win32WindowTest, MinimizedCloseSavesTheRestoredRectangle) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(30, 40),
                            Win32Window::Size(500, 600)));
  window.Show();
  // Once minimized, GetWindowRect no longer returns the rectangle the window had before.
  ShowWindow(window.GetHandle(), SW_MINIMIZE);
  // The queue is drained so that the minimize has finished before IsIconic is checked.
  DrainMessages();
  ASSERT_TRUE(IsIconic(window.GetHandle()));
  window.Destroy();
  // 30,40 with size 500x600 is the rectangle from creation, which is where the window would be
  // restored to.
  ExpectSaved(30, 40, 500, 600);
}

TEST_F(Win32WindowTest, MaximizedCloseSavesTheReportedRectangle) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"t", Win32Window::Point(30, 40),
                            Win32Window::Size(500, 600)));
  window.Show();
  ShowWindow(window.GetHandle(), SW_MAXIMIZE);
  DrainMessages();
  // For a maximized window, the rectangle GetWindowRect reports is what gets saved; the window is
  // not reduced to its restored size first.
  RECT maximized = WindowRect(window.GetHandle());
  window.Destroy();
  ExpectSaved(maximized.left, maximized.top, maximized.right - maximized.left,
              maximized.bottom - maximized.top);
}

TEST_F(Win32WindowTest, CreateTwiceReplacesTheFirstWindow) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"first", Win32Window::Point(30, 40),
                            Win32Window::Size(500, 600)));
  window.SetQuitOnClose(true);
  HWND first = window.GetHandle();
  SetWindowPos(first, nullptr, 50, 60, 510, 610, SWP_NOZORDER | SWP_NOACTIVATE);

  // The second Create destroys the first window. That saves the moved rectangle 50,60,510,610 and,
  // because quitting on close was set, posts WM_QUIT with code 0.
  ASSERT_TRUE(window.Create(L"second", Win32Window::Point(70, 80),
                            Win32Window::Size(400, 450)));
  EXPECT_FALSE(IsWindow(first));
  HWND second = window.GetHandle();
  ASSERT_TRUE(IsWindow(second));
  EXPECT_NE(first, second);
  ExpectRect(WindowRect(second), 70, 80, 470, 530);
  ExpectSaved(50, 60, 510, 610);
  WPARAM code = 99;
  EXPECT_TRUE(TakeQuitMessage(&code));
  EXPECT_EQ(code, 0u);
  // OnCreate runs once for each Create.
  EXPECT_EQ(window.on_create_calls, 2);
}

TEST_F(Win32WindowTest, FailingOnCreateLeavesTheWindowInPlace) {
  HWND handle = nullptr;
  {
    RecordingWindow window;
    window.on_create_result = false;
    // Create returns false, but the hidden window stays attached to the object.
    EXPECT_FALSE(window.Create(L"t", Win32Window::Point(30, 40),
                               Win32Window::Size(500, 600)));
    handle = window.GetHandle();
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_FALSE(IsWindowVisible(handle));
  }
  // The destructor takes it down and still saves where it was.
  EXPECT_FALSE(IsWindow(handle));
  ExpectSaved(30, 40, 500, 600);
}

TEST_F(Win32WindowTest, DestroyWithoutAWindowOnlyRunsTheHook) {
  RecordingWindow window;
  // With no window to destroy, only the hook runs: no messages arrive, no file is written and no
  // quit message is posted.
  window.Destroy();
  EXPECT_EQ(window.on_destroy_calls, 1);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_FALSE(PathExists(PositionFilePath()));
  WPARAM code;
  EXPECT_FALSE(TakeQuitMessage(&code));
}

TEST_F(Win32WindowTest, ClassIsUnregisteredOnlyWithTheLastObject) {
  // The class must be unregistered at the start, so no earlier case may leave a window object
  // alive.
  ASSERT_FALSE(ClassRegistered());
  auto a = std::make_unique<RecordingWindow>();
  auto b = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(a->Create(L"a", Win32Window::Point(10, 10),
                        Win32Window::Size(300, 300)));
  ASSERT_TRUE(b->Create(L"b", Win32Window::Point(20, 20),
                        Win32Window::Size(300, 300)));
  EXPECT_TRUE(ClassRegistered());

  // Destroying a's window does not unregister the class; only destroying a window object can, and
  // only the last one alive.
  a->Destroy();
  EXPECT_TRUE(ClassRegistered());
  a.reset();
  EXPECT_TRUE(ClassRegistered());
  EXPECT_TRUE(IsWindow(b->GetHandle()));

  b.reset();
  // b was the last object alive, so the class is gone after it is destroyed.
  EXPECT_FALSE(ClassRegistered());

  // A later window registers it again.
  RecordingWindow c;
  ASSERT_TRUE(c.Create(L"c", Win32Window::Point(10, 10),
                       Win32Window::Size(300, 300)));
  EXPECT_TRUE(ClassRegistered());
}

// A window of the class made without an object behind it is left to the
// default procedure.
TEST_F(Win32WindowTest, ForeignWindowOfTheClassCarriesNoObject) {
  // The owner keeps the class registered, which is what allows CreateWindowExW to use kClassName
  // here.
  RecordingWindow owner;
  ASSERT_TRUE(owner.Create(L"owner", Win32Window::Point(10, 10),
                           Win32Window::Size(300, 300)));
  HWND foreign = CreateWindowExW(0, kClassName, L"foreign", WS_OVERLAPPEDWINDOW,
                                 0, 0, 200, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(IsWindow(foreign));
  // A user-data value of zero means no object is attached to this window.
  EXPECT_EQ(GetWindowLongPtrW(foreign, GWLP_USERDATA), 0);
  // WM_SIZE sent to this window does not reach any object.
  SendMessageW(foreign, WM_SIZE, 0, 0);
  EXPECT_TRUE(DestroyWindow(foreign));
  EXPECT_NE(owner.GetHandle(), nullptr);
  // Destroying the foreign window saves nothing, and the owner keeps its window.
  EXPECT_FALSE(PathExists(PositionFilePath()));
}

// A damaged position file can carry any value; creation must not crash.
struct ExtremeCase {
  int32_t x, y, width, height;
};

void PrintTo(const ExtremeCase& c, std::ostream* os) {
  *os << c.x << "," << c.y << " " << c.width << "x" << c.height;
}

class ExtremeCreateTest : public Win32WindowTest,
                          public ::testing::WithParamInterface<ExtremeCase> {};

// Whichever way Create goes, the object must end up with no handle: after a success Destroy clears
// it, and a failure here must not leave a window attached.
TEST_P(ExtremeCreateTest, SurvivesAnyStoredValue) {
  const ExtremeCase& c = GetParam();
  RecordingWindow window;
  if (window.Create(L"t", Win32Window::Point(c.x, c.y),
                    Win32Window::Size(c.width, c.height))) {
    window.Destroy();
  }
  EXPECT_EQ(window.GetHandle(), nullptr);
}

// The cases cover every field at INT32_MAX, the lowest value other than kUnset with a zero size,
// huge opposite-signed coordinates with a negative size, and a 1x1 window at the origin.
INSTANTIATE_TEST_SUITE_P(
    Values, ExtremeCreateTest,
    ::testing::Values(ExtremeCase{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                      ExtremeCase{INT32_MIN + 1, INT32_MIN + 1, 0, 0},
                      ExtremeCase{-2000000000, 2000000000, -5, -5},
                      ExtremeCase{0, 0, 1, 1}));

}  // namespace
