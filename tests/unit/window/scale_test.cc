/*
 * Parameterised tests of the window code's DPI arithmetic. Scale multiplies a logical value by a
 * factor, truncates toward zero and clamps to INT32_MIN + 1 through INT32_MAX. PositionFromRect
 * turns a physical RECT back into a logical WindowPosition by dividing by dpi / 96. ScaleRect
 * builds the physical rectangle from an origin and size, or reports that it does not fit and
 * leaves the RECT untouched. The PrintTo overloads give gtest readable names for failing
 * parameters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "win32_window.h"

namespace {

using win32_window_internal::PositionFromRect;
using win32_window_internal::Scale;

struct ScaleCase {
  int source;
  unsigned dpi;
  int expected;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.source << " at " << c.dpi << " DPI";
}

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, MultipliesAndTruncatesTowardZero) {
  const ScaleCase& c = GetParam();
  // The factor is dpi / 96.0: 120 gives 1.25 and 144 gives 1.5, so 9 at 144 is 13.5 and truncates
  // to 13.
  EXPECT_EQ(Scale(c.source, c.dpi / 96.0), c.expected)
      << c.source << " at " << c.dpi << " DPI";
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, ScaleTest,
    ::testing::Values(
        ScaleCase{10, 96, 10}, ScaleCase{480, 96, 480}, ScaleCase{960, 96, 960},
        ScaleCase{-10, 96, -10}, ScaleCase{0, 96, 0},
        ScaleCase{10, 120, 12}, ScaleCase{480, 120, 600},
        ScaleCase{960, 120, 1200}, ScaleCase{-10, 120, -12},
        ScaleCase{9, 120, 11},     // 11.25
        ScaleCase{-13, 120, -16},  // -16.25 goes toward zero
        ScaleCase{10, 144, 15}, ScaleCase{480, 144, 720},
        ScaleCase{960, 144, 1440}, ScaleCase{9, 144, 13},  // 13.5
        ScaleCase{-7, 144, -10},                           // -10.5
        ScaleCase{2000, 144, 3000}));

struct ClampCase {
  int source;
  double factor;
  int expected;
};

void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << c.source << " times " << c.factor;
}

class ScaleClampTest : public ::testing::TestWithParam<ClampCase> {};

// A damaged position file can hand Create any value.
TEST_P(ScaleClampTest, ClampsProductsOutsideInt32) {
  const ClampCase& c = GetParam();
  EXPECT_EQ(Scale(c.source, c.factor), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ScaleClampTest,
    ::testing::Values(ClampCase{INT32_MAX, 1.5, INT32_MAX},
                      // INT32_MIN would read as "not stored" (and as
                      // CW_USEDEFAULT): the low end stops one above it.
                      ClampCase{INT32_MIN, 1.5, INT32_MIN + 1},
                      ClampCase{INT32_MIN, 1.0, INT32_MIN + 1},
                      ClampCase{2000000000, 2.0, INT32_MAX},
                      ClampCase{-2000000000, 2.0, INT32_MIN + 1},
                      ClampCase{INT32_MAX, 1.0, INT32_MAX},
                      ClampCase{INT32_MIN + 1, 1.0, INT32_MIN + 1}));

struct SaveCase {
  RECT rect;
  unsigned dpi;
  WindowPosition expected;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << "(" << c.rect.left << "," << c.rect.top << ")-(" << c.rect.right << ","
      << c.rect.bottom << ") at " << c.dpi << " DPI";
}

class PositionFromRectTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(PositionFromRectTest, DividesByTheWindowsScale) {
  const SaveCase& c = GetParam();
  // For the first case, x is 15 / 1.5 = 10 and the width is (735 - 15) / 1.5 = 480.
  const WindowPosition p = PositionFromRect(c.rect, c.dpi);
  EXPECT_EQ(p.x, c.expected.x);
  EXPECT_EQ(p.y, c.expected.y);
  EXPECT_EQ(p.width, c.expected.width);
  EXPECT_EQ(p.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, PositionFromRectTest,
    ::testing::Values(
        SaveCase{{15, 15, 735, 1455}, 144, {10, 10, 480, 960}},
        SaveCase{{10, 10, 490, 970}, 96, {10, 10, 480, 960}},
        SaveCase{{12, 12, 612, 1212}, 120, {9, 9, 480, 960}},  // 9.6 -> 9
        SaveCase{{-13, -13, 587, 1187}, 120, {-10, -10, 480, 960}},
        SaveCase{{14, 14, 28, 28}, 144, {9, 9, 9, 9}},  // drift toward zero
        SaveCase{{-1920, 0, 0, 1080}, 96, {-1920, 0, 1920, 1080}},
        // A DPI query that failed counts as 96 rather than dividing by zero.
        SaveCase{{30, 40, 530, 640}, 0, {30, 40, 500, 600}},
        // The width is taken in 64 bits and then clamped; no saved field
        // becomes the "not stored" value.
        SaveCase{{INT32_MIN, 0, INT32_MAX, 0}, 96,
                 {INT32_MIN + 1, 0, INT32_MAX, 0}},
        SaveCase{{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}, 48,
                 {INT32_MAX, INT32_MIN + 1, 0, 0}}));

struct RectCase {
  const char* name;
  Win32Window::Point origin;
  Win32Window::Size size;
  unsigned dpi;
  bool fits;
  RECT expected;  // when it fits
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class ScaleRectTest : public ::testing::TestWithParam<RectCase> {};

// Create opens at the defaults instead of a rectangle that does not fit.
TEST_P(ScaleRectTest, ScalesOrRejectsEdgesOutsideInt32) {
  const RectCase& c = GetParam();
  // The rect starts as 1,2,3,4 so that rejected cases can show ScaleRect wrote nothing.
  RECT rect = {1, 2, 3, 4};
  ASSERT_EQ(win32_window_internal::ScaleRect(c.origin, c.size, c.dpi / 96.0, &rect), c.fits);
  const RECT expected = c.fits ? c.expected : RECT{1, 2, 3, 4};
  EXPECT_EQ(rect.left, expected.left);
  EXPECT_EQ(rect.top, expected.top);
  EXPECT_EQ(rect.right, expected.right);
  EXPECT_EQ(rect.bottom, expected.bottom);
}

using P = Win32Window::Point;
using S = Win32Window::Size;

// "one past" gives INT32_MAX - 479 + 480 = INT32_MAX + 1, which is rejected. At 144, 1500000000
// times 1.5 is 2.25e9, which is rejected. At 120 the lowest stored x falls below the range and is
// rejected here, where Scale would clamp it. "negative size" gives right = 100 - 50 = 50.
INSTANTIATE_TEST_SUITE_P(
    Edges, ScaleRectTest,
    ::testing::Values(
        RectCase{"defaults at 96", P(10, 10), S(480, 960), 96, true, {10, 10, 490, 970}},
        RectCase{"defaults at 144", P(10, 10), S(480, 960), 144, true, {15, 15, 735, 1455}},
        RectCase{"negative origin at 120", P(-10, -10), S(480, 960), 120, true,
                 {-12, -12, 588, 1188}},
        RectCase{"negative size passes", P(100, 100), S(-50, 0), 96, true, {100, 100, 50, 100}},
        RectCase{"right edge exactly INT32_MAX", P(INT32_MAX - 480, 10), S(480, 960), 96, true,
                 {INT32_MAX - 480, 10, INT32_MAX, 970}},
        RectCase{"x INT32_MAX, width 480", P(INT32_MAX, 10), S(480, 960), 96, false, {}},
        RectCase{"right edge one past INT32_MAX", P(INT32_MAX - 479, 10), S(480, 960), 96,
                 false, {}},
        RectCase{"bottom edge past INT32_MAX", P(10, INT32_MAX - 900), S(480, 960), 96, false,
                 {}},
        RectCase{"left edge below INT32_MIN", P(-2147483000, 10), S(-1000, 960), 96, false, {}},
        RectCase{"origin overflows only when scaled", P(1500000000, 10), S(480, 960), 144,
                 false, {}},
        RectCase{"size overflows only when scaled", P(10, 10), S(480, 2000000000), 120, false,
                 {}},
        RectCase{"lowest stored x at 96", P(INT32_MIN + 1, 10), S(480, 960), 96, true,
                 {INT32_MIN + 1, 10, INT32_MIN + 481, 970}},
        RectCase{"lowest stored x at 120", P(INT32_MIN + 1, 10), S(480, 960), 120, false,
                 {}}));

// Saving 14 physical pixels at 144 DPI keeps 9; restoring 9 gives 13.
TEST(ScaleRoundTrip, DriftsTowardZeroAtNonIntegralFactors) {
  const WindowPosition saved = PositionFromRect(RECT{14, 14, 28, 28}, 144);
  EXPECT_EQ(saved.x, 9);
  EXPECT_EQ(Scale(saved.x, 144 / 96.0), 13);
}

}  // namespace
