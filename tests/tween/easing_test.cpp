// The easing curves: one table with every curve and every branch, the tolerance in its
// comparisons, the clamping of t and the bounce pair and arcsine on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tween/easing.h"

namespace {

// Quiet NaN used as progress and as arcSine input; the tests expect it to act like progress 0 and
// to make arcSine give 0, never to come back as NaN.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One case of the table: easeValue(t, start, end, type) must give expected. Rows marked exact are
// compared with EXPECT_EQ, the rest with EXPECT_NEAR under toleranceFor.
struct Row {
  const char* what;
  std::int32_t type;
  double t;
  std::int32_t start;
  std::int32_t end;
  double expected;
  bool exact;  // the value must come out bit for bit
};

// Start 0 and end 100 unless a row says otherwise. Values that are not obvious from the
// formula by hand were worked out apart from this code, with the same truncated pi.
const std::vector<Row> rows = {
    {"InQuad", easing::inQuad, 0.5, 0, 100, 25, true},
    {"OutQuad", easing::outQuad, 0.5, 0, 100, 75, true},
    {"InOutQuad first half", easing::inOutQuad, 0.25, 0, 100, 12.5, true},
    {"InOutQuad second half", easing::inOutQuad, 0.75, 0, 100, 87.5, true},
    {"InCubic", easing::inCubic, 0.5, 0, 100, 12.5, true},
    {"OutCubic", easing::outCubic, 0.5, 0, 100, 87.5, true},
    {"InOutCubic first half", easing::inOutCubic, 0.25, 0, 100, 6.25, true},
    {"InOutCubic second half", easing::inOutCubic, 0.75, 0, 100, 93.75, true},
    {"InQuart", easing::inQuart, 0.5, 0, 100, 6.25, true},
    {"OutQuart", easing::outQuart, 0.5, 0, 100, 93.75, true},
    {"InOutQuart first half", easing::inOutQuart, 0.25, 0, 100, 3.125, true},
    {"InOutQuart second half", easing::inOutQuart, 0.75, 0, 100, 96.875, true},
    {"InQuint", easing::inQuint, 0.5, 0, 100, 3.125, true},
    {"OutQuint", easing::outQuint, 0.5, 0, 100, 96.875, true},
    {"InOutQuint first half", easing::inOutQuint, 0.25, 0, 100, 1.5625, true},
    {"InOutQuint second half", easing::inOutQuint, 0.75, 0, 100, 98.4375, true},
    {"InSine", easing::inSine, 0.5, 0, 100, 29.289321879757907, false},
    {"OutSine", easing::outSine, 0.5, 0, 100, 70.71067811706742, false},
    {"InOutSine, short pi", easing::inOutSine, 0.5, 0, 100, 49.99999999775517, false},
    {"InExpo without its t = 0 case", easing::inExpo, 0, 0, 100, 0.09765625, true},
    {"InExpo", easing::inExpo, 0.5, 0, 100, 3.125, true},
    {"OutExpo without its t = 1 case", easing::outExpo, 1, 0, 100, 99.90234375, true},
    {"OutExpo", easing::outExpo, 0.5, 0, 100, 96.875, true},
    {"InOutExpo at 0", easing::inOutExpo, 0, 0, 100, 0.048828125, true},
    {"InOutExpo first half", easing::inOutExpo, 0.25, 0, 100, 1.5625, true},
    {"InOutExpo second half", easing::inOutExpo, 0.75, 0, 100, 98.4375, true},
    {"InOutExpo at 1", easing::inOutExpo, 1, 0, 100, 99.951171875, true},
    {"InCirc", easing::inCirc, 0.6, 0, 100, 20, false},
    {"OutCirc", easing::outCirc, 0.4, 0, 100, 80, false},
    {"InOutCirc first half", easing::inOutCirc, 0.3, 0, 100, 10, false},
    {"InOutCirc second half", easing::inOutCirc, 0.7, 0, 100, 90, false},
    {"InBounce", easing::inBounce, 0.5, 0, 100, 23.4375, true},
    {"InBounce near 0", easing::inBounce, 0.1, 0, 100, 1.1875, false},
    {"OutBounce first arc", easing::outBounce, 0.2, 0, 100, 30.25, false},
    {"OutBounce second arc", easing::outBounce, 0.5, 0, 100, 76.5625, true},
    {"OutBounce third arc", easing::outBounce, 0.8, 0, 100, 94, false},
    {"OutBounce last arc", easing::outBounce, 0.95, 0, 100, 98.453125, false},
    {"InOutBounce first half", easing::inOutBounce, 0.25, 0, 100, 11.71875, true},
    {"InOutBounce second half", easing::inOutBounce, 0.75, 0, 100, 88.28125, true},
    {"InBack", easing::inBack, 0.5, 0, 100, -8.76975, false},
    {"OutBack", easing::outBack, 0.5, 0, 100, 108.76975, false},
    {"InOutBack first half", easing::inOutBack, 0.25, 0, 100, -9.968184375, false},
    {"InOutBack at the middle", easing::inOutBack, 0.5, 0, 100, 50, true},
    {"InOutBack second half", easing::inOutBack, 0.75, 0, 100, 109.968184375, false},
    {"InElastic at 0 within the tolerance", easing::inElastic, 0.00000005, 0, 100, 0, true},
    {"InElastic at 1 within the tolerance", easing::inElastic, 0.99999995, 0, 100, 100, true},
    {"InElastic", easing::inElastic, 0.5, 0, 100, -1.5625000009315406, false},
    {"InElastic, other range", easing::inElastic, 0.7, 20, -80, 7.5000000000000036, false},
    {"OutElastic at 0 within the tolerance", easing::outElastic, 0.00000005, 0, 100, 0, true},
    {"OutElastic at 1 within the tolerance", easing::outElastic, 0.99999995, 0, 100, 100, true},
    {"OutElastic", easing::outElastic, 0.5, 0, 100, 101.56250000068853, false},
    {"OutElastic, other range", easing::outElastic, 0.7, 20, -80, -80.39062499974686, false},
    {"InOutElastic at 0", easing::inOutElastic, 0.00000004, 0, 100, 0, true},
    {"InOutElastic at 2t = 2", easing::inOutElastic, 0.99999996, 0, 100, 100, true},
    {"InOutElastic first half", easing::inOutElastic, 0.25, 0, 100, -0.7812500004657703, false},
    {"InOutElastic second half", easing::inOutElastic, 0.75, 0, 100, 100.78125000034427, false},
    {"InOutElastic at the middle", easing::inOutElastic, 0.5, 0, 100, 50, false},
    {"Angle across 0 upwards", easing::angle, 0.5, 350, 10, 360, true},
    {"Angle across 0 upwards, end", easing::angle, 1, 350, 10, 370, true},
    {"Angle across 0 downwards", easing::angle, 1, 10, 350, -10, true},
    {"Angle straight up to 180", easing::angle, 0.5, 0, 180, 90, true},
    {"Angle straight down to -180", easing::angle, 0.5, 0, -180, -90, true},
    {"Angle 181 goes the other way", easing::angle, 0.5, 0, 181, -89.5, true},
    {"Spring", easing::spring, 0.5, 0, 100, 105.1015801859952, false},
    {"Spring, slide start", easing::spring, 0.025, 600, 0, 548.103, false},
    {"Spring, slide quarter", easing::spring, 0.25, 600, 0, 201.998, false},
    {"Spring, slide middle", easing::spring, 0.5, 600, 0, -30.609, false},
    {"Spring, slide near the end", easing::spring, 0.975, 600, 0, -2.733, false},
    {"Spring, other range", easing::spring, 0.3, -40, 60, 36.141990039196955, false},
    {"Shake at 0", easing::shake, 0, 0, 100, 0, true},
    {"Shake at 1", easing::shake, 1, 0, 100, 0, true},
    {"Shake", easing::shake, 0.1, 0, 100, 43.30127019071847, false},
    {"Shake swings below", easing::shake, 0.25, 0, 100, -15.309310893717642, false},
    {"Shake ignores the start", easing::shake, 0.1, 55, 100, 43.30127019071847, false},
    {"Shake, other end", easing::shake, 0.4, -40, 60, 3.2475952646406077, false},
};

// The slide's values are given to three decimals.
double toleranceFor(const Row& row) {
  // Only non-exact rows reach this function from the test loop, so this 0 is never used as a
  // tolerance there.
  if (row.exact) return 0;
  // Start 600 marks the slide rows, the only ones with that start. 0.0005 is half a unit in the
  // third decimal. Every other computed row must agree to 1e-10.
  return row.start == 600 ? 0.0005 : 1e-10;
}

// All rows share one loop, so a failing row is known only by the name that SCOPED_TRACE attaches.
TEST(Easing, EveryCurveAndBranch) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const double value = easeValue(row.t, row.start, row.end, row.type);
    if (row.exact)
      EXPECT_EQ(value, row.expected);
    else
      EXPECT_NEAR(value, row.expected, toleranceFor(row));
  }
}

// Fails when a curve number between inQuad and shake has no row. seen is sized shake + 1 so any
// row type up to shake indexes inside it.
TEST(Easing, TableCoversEveryCurve) {
  std::vector<bool> seen(easing::shake + 1, false);
  for (const Row& row : rows) seen[row.type] = true;
  // Walks every number from inQuad to shake, so any number in that range without a table row is
  // reported.
  for (std::int32_t type = easing::inQuad; type <= easing::shake; ++type)
    EXPECT_TRUE(seen[type]) << "curve " << type;
}

// Progress above 1 (1.5, +inf) must give exactly the t = 1 value, and below 0 (-0.5, -inf) or NaN
// exactly the t = 0 value. Start 7 and end 93 keep both ends non-zero and distinct, so a wrong end
// would show.
TEST(Easing, ClampsProgress) {
  for (std::int32_t type = easing::inQuad; type <= easing::shake; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(easeValue(1.5, 7, 93, type), easeValue(1, 7, 93, type));
    EXPECT_EQ(easeValue(inf, 7, 93, type), easeValue(1, 7, 93, type));
    EXPECT_EQ(easeValue(-0.5, 7, 93, type), easeValue(0, 7, 93, type));
    EXPECT_EQ(easeValue(-inf, 7, 93, type), easeValue(0, 7, 93, type));
    EXPECT_EQ(easeValue(nan, 7, 93, type), easeValue(0, 7, 93, type));
    // Also checks the NaN case's value itself.
    EXPECT_FALSE(std::isnan(easeValue(nan, 7, 93, type)));
  }
}

// Progress outside [0, 1] by less than the 1e-7 tolerance is left as it is. 1.00000005 overshoots
// 1 by 5e-8, so InQuad gives a little over 100 and OutQuad at -5e-8 a little under 0.
TEST(Easing, LeavesProgressWithinTheToleranceOutsideTheRange) {
  // Not clamped: the curve is computed a hair beyond its ends.
  EXPECT_GT(easeValue(1.00000005, 0, 100, easing::inQuad), 100);
  EXPECT_LT(easeValue(-0.00000005, 0, 100, easing::outQuad), 0);
  // Where such a t would take a root or power of a negative number, the value stays on
  // the curve between start and end instead of turning NaN.
  EXPECT_NEAR(easeValue(1.00000005, 0, 100, easing::inCirc), 100, 1e-9);
  // OutCirc at t = -5e-8 has to land on 0 within 1e-9 instead of producing NaN.
  EXPECT_NEAR(easeValue(-0.00000005, 0, 100, easing::outCirc), 0, 1e-9);
  // At 0.49999996, 2t = 0.99999992 lies within 1e-7 of 1. InOutCirc must still give 50 within 1e-9
  // there.
  EXPECT_NEAR(easeValue(0.49999996, 0, 100, easing::inOutCirc), 50, 1e-9);
  // Spring just past 1 only has to be within 1e-4 of the end.
  EXPECT_NEAR(easeValue(1.00000005, 0, 100, easing::spring), 100, 1e-4);
}

TEST(Easing, HalvesSwitchWithinTheTolerance) {
  // 2t - 1 = -8e-8 is not below 1 within 1e-7: the second half is computed. InOutExpo
  // shows it, since its halves do not meet at the middle.
  const double t = 0.49999996;
  // w = 2 * 0.49999996 - 1 = -8e-8. The expected value is the second-half formula evaluated at
  // that w, and EXPECT_EQ demands it bit for bit.
  const double w = t * 2 - 1;
  // An exact match here shows the second-half formula ran, even though t is below 0.5.
  EXPECT_EQ(easeValue(t, 0, 100, easing::inOutExpo), 100.0 / 2 * (-std::pow(2.0, w * -10) + 2));
  const double below = 0.4999999;  // 2t - 1 = -2e-7: first half
  // 2t - 1 = -2e-7 lies farther than 1e-7 below 0, so the exact match is with the first-half
  // formula.
  EXPECT_EQ(easeValue(below, 0, 100, easing::inOutExpo),
            100.0 / 2 * std::pow(2.0, (below * 2 - 1) * 10));
}

// Curve numbers outside inQuad..shake (0, -1, 34, 1000 and the int32 minimum) give 0 for ordinary
// progress and for NaN progress alike.
TEST(Easing, OtherCurveNumbersGiveZero) {
  for (std::int32_t type : {0, -1, 34, 1000, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(easeValue(0.5, 10, 100, type), 0);
    EXPECT_EQ(easeValue(nan, 10, 100, type), 0);
  }
}

// The bounce pair takes (start, end, t), unlike easeValue's (t, start, end, type).
TEST(Easing, BouncePairTakesStartAndEnd) {
  // 0.9 falls on the third arc: 7.5625 * (0.9 - 2.25/2.75)^2 + 0.9375 = 0.988125, times 100. 0.9
  // is not exact in binary, hence EXPECT_NEAR.
  EXPECT_NEAR(easeOutBounce(0, 100, 0.9), 98.8125, 1e-12);
  // 0.5 falls on the second arc: 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625. Over the range 100
  // that is 76.5625, and 20 + 76.5625 = 96.5625.
  EXPECT_EQ(easeOutBounce(20, 120, 0.5), 96.5625);
  // t is not clamped.
  EXPECT_EQ(easeOutBounce(0, 100, -1), 100 * (1 * 7.5625));
  // In-bounce mirrors out-bounce: 100 - 76.5625 (out-bounce at 1 - 0.5) = 23.4375.
  EXPECT_EQ(easeInBounce(0, 100, 0.5), 23.4375);
  // The same shape shifted by the start: 50 + 23.4375.
  EXPECT_EQ(easeInBounce(50, 150, 0.5), 73.4375);
  // At t = 1 the mirrored out-bounce is taken at 0, where it is 0, so the result is the full end.
  EXPECT_EQ(easeInBounce(0, 100, 1), 100);
}

// Inputs in [-1, 1], plus a 1e-7 tolerance past 1, give the arcsine. Anything else, including NaN
// and infinity, gives 0.
TEST(Easing, ArcSine) {
  struct Case {
    double x, expected;
  };
  const Case cases[] = {
      {0, 0},
      {0.5, 0.5235987755982989},
      {1, 1.5707963267948966},
      {-1, -1.5707963267948966},
      {1.00000005, 1.5707963267948966},  // within the tolerance: still the end
      {1.5, 0},
      {-2, 0},
      {nan, 0},
      {inf, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // 1e-15 leaves room only for the last bits of the library arcsine.
    EXPECT_NEAR(arcSine(c.x), c.expected, 1e-15);
  }
}

}  // namespace
