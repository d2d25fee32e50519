/*
 * Tests FlutterWindow: a name-labelled table for flutter_window_internal::MinimumTrackSize, then
 * window tests that each build a DartProject on a fresh temporary folder, create the window, and
 * check its visibility, child windows, WM_GETMINMAXINFO answer and failure paths. Environment
 * variables steer the engine side: SetUp removes VELMORA_DART_SIDE and TearDown removes
 * VELMORA_FAIL_VIEW_CONTROLLER, so a setting made by one test does not reach the next.
 */
#include "flutter_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "temp_dir.h"

namespace {

struct MinimumCase {
  const char* name;
  UINT dpi;
  bool have_work_area;
  LONG work_area_height;
  LONG x;
  LONG y;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const MinimumCase& c, std::ostream* os) { *os << c.name; }

class MinimumTrackSizeTest : public testing::TestWithParam<MinimumCase> {};

TEST_P(MinimumTrackSizeTest, Computes) {
  const MinimumCase& c = GetParam();
  POINT size = flutter_window_internal::MinimumTrackSize(c.dpi, c.have_work_area,
                                                         c.work_area_height);
  EXPECT_EQ(size.x, c.x);
  EXPECT_EQ(size.y, c.y);
}

// The expected sizes scale 480 x 960 by dpi / 96, so 144 gives 720 x 1440. With a work area, the
// height is capped at the work area's height (1040 gives 1040) while the width stays, even when
// the work area is lower than it; without one, the scaled minimum stands.
INSTANTIATE_TEST_SUITE_P(
    Table, MinimumTrackSizeTest,
    testing::Values(MinimumCase{"Dpi96", 96, true, 2000, 480, 960},
                    MinimumCase{"Dpi120", 120, true, 2000, 600, 1200},
                    MinimumCase{"Dpi144", 144, true, 2000, 720, 1440},
                    MinimumCase{"Dpi192", 192, true, 4000, 960, 1920},
                    // Single precision and truncation: not 500 x 1000.
                    MinimumCase{"Dpi100Truncates", 100, true, 2000, 499, 999},
                    MinimumCase{"ShortWorkAreaLowersHeight", 144, true, 1040, 720, 1040},
                    MinimumCase{"EqualWorkAreaKeepsHeight", 144, true, 1440, 720, 1440},
                    MinimumCase{"WidthNeverLowered", 96, true, 300, 480, 300},
                    MinimumCase{"NoWorkAreaKeepsMinimum", 96, false, 0, 480, 960}),
    [](const testing::TestParamInfo<MinimumCase>& info) { return std::string(info.param.name); });

// A project folder of this test alone, with the assets folder the engine needs.
class FlutterWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The engine needs a flutter_assets folder under the project path;
    // NoEngineWithoutAssetsFailsCreation points at another folder to lack it.
    std::filesystem::create_directories(temp_.path() / L"flutter_assets");
    // A null value deletes the variable, so each test starts without it.
    SetEnvironmentVariableW(L"VELMORA_DART_SIDE", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VELMORA_FAIL_VIEW_CONTROLLER", nullptr);
  }

  // Runs the message loop until the window is visible or `limit` messages
  // have been handled.
  static bool PumpUntilVisible(HWND window, int limit = 10000) {
    MSG msg;
    for (int i = 0; i < limit && !IsWindowVisible(window); i++) {
      // GetMessageW blocks while the queue is empty and returns 0 on WM_QUIT, which ends the wait
      // with false.
      if (!GetMessageW(&msg, nullptr, 0, 0)) return false;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return IsWindowVisible(window) != FALSE;
  }

  velmora_test::TempDir temp_;
};

TEST_F(FlutterWindowTest, CreatedHiddenShownByTheFirstFrameWithOneChild) {
  flutter::DartProject project(temp_.path().wstring());
  FlutterWindow window(project);
  ASSERT_TRUE(window.Create(L"velmora fw", Win32Window::Point(10, 10), Win32Window::Size(480, 960)));
  HWND hwnd = window.GetHandle();
  ASSERT_NE(hwnd, nullptr);
  // Create alone must leave the window hidden; it is only expected to show once messages are
  // pumped.
  EXPECT_FALSE(IsWindowVisible(hwnd));
  HWND child = GetWindow(hwnd, GW_CHILD);
  ASSERT_NE(child, nullptr);
  // Exactly one child: the first child has no sibling after it.
  EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);
  EXPECT_TRUE(PumpUntilVisible(hwnd));
}

TEST_F(FlutterWindowTest, AnswersMinMaxInfoItself) {
  flutter::DartProject project(temp_.path().wstring());
  FlutterWindow window(project);
  ASSERT_TRUE(window.Create(L"velmora fw", Win32Window::Point(10, 10), Win32Window::Size(480, 960)));
  MINMAXINFO info = {};
  // A sentinel in a field the handler must leave alone.
  info.ptMaxTrackSize.x = 12345;
  LRESULT result = SendMessageW(window.GetHandle(), WM_GETMINMAXINFO, 0,
                                reinterpret_cast<LPARAM>(&info));
  // Zero is what a window procedure returns once it has handled WM_GETMINMAXINFO.
  EXPECT_EQ(result, 0);
  RECT work = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The expected minimum uses the window's own DPI and the height of the work area reported by
  // SystemParametersInfoW.
  POINT expected = flutter_window_internal::MinimumTrackSize(
      GetDpiForWindow(window.GetHandle()), true, work.bottom - work.top);
  EXPECT_EQ(info.ptMinTrackSize.x, expected.x);
  EXPECT_EQ(info.ptMinTrackSize.y, expected.y);
  // Nothing else of the record is touched.
  EXPECT_EQ(info.ptMaxTrackSize.x, 12345);
}

TEST_F(FlutterWindowTest, ViewControllerFailureFailsCreationAndStaysHidden) {
  SetEnvironmentVariableW(L"VELMORA_FAIL_VIEW_CONTROLLER", L"1");
  flutter::DartProject project(temp_.path().wstring());
  FlutterWindow window(project);
  EXPECT_FALSE(window.Create(L"velmora fw", Win32Window::Point(10, 10), Win32Window::Size(480, 960)));
  HWND hwnd = window.GetHandle();
  // Creation may fail before or after the top-level window exists, so these checks run only when a
  // handle was made.
  if (hwnd) {
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetWindow(hwnd, GW_CHILD), nullptr);
  }
}

TEST_F(FlutterWindowTest, NoEngineWithoutAssetsFailsCreation) {
  flutter::DartProject project((temp_.path() / L"missing").wstring());
  FlutterWindow window(project);
  EXPECT_FALSE(window.Create(L"velmora fw", Win32Window::Point(10, 10), Win32Window::Size(480, 960)));
}

TEST_F(FlutterWindowTest, DestroyTwiceIsHarmless) {
  flutter::DartProject project(temp_.path().wstring());
  FlutterWindow window(project);
  ASSERT_TRUE(window.Create(L"velmora fw", Win32Window::Point(10, 10), Win32Window::Size(480, 960)));
  window.Destroy();
  // Destroy clears the handle, so the second call has no window left to destroy.
  EXPECT_EQ(window.GetHandle(), nullptr);
  window.Destroy();
  // A second Create on the same object starts afresh.
  EXPECT_TRUE(window.Create(L"velmora fw", Win32Window::Point(10, 10), Win32Window::Size(480, 960)));
}

}  // namespace
