// The 33 easing curves: a progress t, an integer start and end, and the animated value.
//
// Curves 1 to 30 are Penner's equations for a duration of 1, with these differences,
// which the program's animations rely on:
// - pi is 3.1415926535 and 2 pi 6.283185307 (not the full-precision values);
// - the exponential curves have no special case at t = 0 and t = 1;
// - InOutElastic uses the period 0.3 like the other two elastic curves;
// - every comparison of two doubles allows 1e-7 (a < b is a - b < -1e-7, a > b is
//   a - b > 1e-7, a = b is |a - b| <= 1e-7).
// 31 is an angle in degrees along the shorter arc, 32 a spring that overshoots and
// settles, 33 a decaying shake about 0. Every other number gives 0.
//
// easeValue clamps t to [0, 1] first (NaN counts as below 0); a t within 1e-7 outside
// the range is left as it is. Pure functions: no state, no allocation, no failure.
#pragma once

#include <cstdint>

// Curve numbers, for readers of calls such as easeValue(t, 600, 0, easing::spring).
namespace easing {
inline constexpr std::int32_t inQuad = 1;
inline constexpr std::int32_t outQuad = 2;
inline constexpr std::int32_t inOutQuad = 3;
inline constexpr std::int32_t inCubic = 4;
inline constexpr std::int32_t outCubic = 5;
inline constexpr std::int32_t inOutCubic = 6;
inline constexpr std::int32_t inQuart = 7;
inline constexpr std::int32_t outQuart = 8;
inline constexpr std::int32_t inOutQuart = 9;
inline constexpr std::int32_t inQuint = 10;
inline constexpr std::int32_t outQuint = 11;
inline constexpr std::int32_t inOutQuint = 12;
inline constexpr std::int32_t inSine = 13;
inline constexpr std::int32_t outSine = 14;
inline constexpr std::int32_t inOutSine = 15;
inline constexpr std::int32_t inExpo = 16;
inline constexpr std::int32_t outExpo = 17;
inline constexpr std::int32_t inOutExpo = 18;
inline constexpr std::int32_t inCirc = 19;
inline constexpr std::int32_t outCirc = 20;
inline constexpr std::int32_t inOutCirc = 21;
inline constexpr std::int32_t inBounce = 22;
inline constexpr std::int32_t outBounce = 23;
inline constexpr std::int32_t inOutBounce = 24;
inline constexpr std::int32_t inBack = 25;
inline constexpr std::int32_t outBack = 26;
inline constexpr std::int32_t inOutBack = 27;
inline constexpr std::int32_t inElastic = 28;
inline constexpr std::int32_t outElastic = 29;
inline constexpr std::int32_t inOutElastic = 30;
inline constexpr std::int32_t angle = 31;
inline constexpr std::int32_t spring = 32;
inline constexpr std::int32_t shake = 33;
}  // namespace easing

double easeValue(double t, std::int32_t start, std::int32_t end, std::int32_t type);

// Bounce from start to end; the change is computed here and t is used unclamped.
double easeOutBounce(double start, double end, double t);
double easeInBounce(double start, double end, double t);

// Arcsine in radians; 0 outside [-1, 1] (with the tolerance) and for NaN.
double arcSine(double x);
