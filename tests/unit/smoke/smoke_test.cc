/*
 * Checks that the engine library loads and reports 96 DPI for the primary monitor.
 */
#include <gtest/gtest.h>

#include "flutter_windows.h"

TEST(Smoke, EngineLibraryAnswersDpi) {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  EXPECT_EQ(FlutterDesktopGetDpiForMonitor(monitor), 96u);
}
