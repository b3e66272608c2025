#include "tween/easing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

namespace {

// The program's own constants: shorter than the full-precision values on purpose.
constexpr double pi = 3.1415926535;
constexpr double twoPi = 6.283185307;
constexpr double tolerance = 1e-7;

constexpr double backOvershoot = 1.70158;
constexpr double elasticPeriod = 0.3;
constexpr double elasticPhase = elasticPeriod / 4;  // 0.075
constexpr double shakePeriod = 0.3;

// Comparisons within 1e-7. A NaN difference counts as below, as the FPU's unordered
// result does for the code these curves were taken from.
bool lessThan(double a, double b) { return !(a - b >= -tolerance); }
bool greaterThan(double a, double b) { return a - b > tolerance; }
bool equalTo(double a, double b) { return std::abs(a - b) <= tolerance; }

// A radicand or base that the tolerance let fall a hair below 0 counts as 0, so the
// value stays on the curve instead of turning NaN.
double rootOf(double x) { return std::sqrt(std::max(x, 0.0)); }

// The curves, laid out like the table: c is the change, b the start, e the end.
struct Curve {
  double t, b, e, c;
  double t2() const { return t * 2; }
  double u() const { return t - 1; }
  double v() const { return t2() - 2; }
  double w() const { return t2() - 1; }
  bool firstHalf() const { return lessThan(t2(), 1); }
};

double inQuad(const Curve& k) { return k.c * k.t * k.t + k.b; }
double outQuad(const Curve& k) { return -k.c * k.t * (k.t - 2) + k.b; }
double inOutQuad(const Curve& k) {
  const double t2 = k.t2(), w = k.w();
  if (k.firstHalf()) return k.c / 2 * t2 * t2 + k.b;
  return -k.c / 2 * (w * (w - 2) - 1) + k.b;
}

double inCubic(const Curve& k) { return k.c * k.t * k.t * k.t + k.b; }
double outCubic(const Curve& k) {
  const double u = k.u();
  return k.c * (u * u * u + 1) + k.b;
}
double inOutCubic(const Curve& k) {
  const double t2 = k.t2(), v = k.v();
  if (k.firstHalf()) return k.c / 2 * t2 * t2 * t2 + k.b;
  return k.c / 2 * (v * v * v + 2) + k.b;
}

double inQuart(const Curve& k) { return k.c * k.t * k.t * k.t * k.t + k.b; }
double outQuart(const Curve& k) {
  const double u = k.u();
  return -k.c * (u * u * u * u - 1) + k.b;
}
double inOutQuart(const Curve& k) {
  const double t2 = k.t2(), v = k.v();
  if (k.firstHalf()) return k.c / 2 * t2 * t2 * t2 * t2 + k.b;
  return -k.c / 2 * (v * v * v * v - 2) + k.b;
}

double inQuint(const Curve& k) { return k.c * k.t * k.t * k.t * k.t * k.t + k.b; }
double outQuint(const Curve& k) {
  const double u = k.u();
  return k.c * (u * u * u * u * u + 1) + k.b;
}
double inOutQuint(const Curve& k) {
  const double t2 = k.t2(), v = k.v();
  if (k.firstHalf()) return k.c / 2 * t2 * t2 * t2 * t2 * t2 + k.b;
  return k.c / 2 * (v * v * v * v * v + 2) + k.b;
}

double inSine(const Curve& k) { return -k.c * std::cos(k.t * pi / 2) + k.c + k.b; }
double outSine(const Curve& k) { return k.c * std::sin(k.t * pi / 2) + k.b; }
double inOutSine(const Curve& k) { return -k.c / 2 * (std::cos(k.t * pi) - 1) + k.b; }

// No special case at 0 and 1: InExpo starts at b + c / 1024, OutExpo stops short of e.
double inExpo(const Curve& k) { return k.c * std::pow(2.0, k.u() * 10) + k.b; }
double outExpo(const Curve& k) { return k.c * (-std::pow(2.0, k.t * -10) + 1) + k.b; }
double inOutExpo(const Curve& k) {
  const double w = k.w();
  if (k.firstHalf()) return k.c / 2 * std::pow(2.0, w * 10) + k.b;
  return k.c / 2 * (-std::pow(2.0, w * -10) + 2) + k.b;
}

double inCirc(const Curve& k) { return -k.c * (rootOf(1 - k.t * k.t) - 1) + k.b; }
double outCirc(const Curve& k) {
  const double u = k.u();
  return k.c * rootOf(1 - u * u) + k.b;
}
double inOutCirc(const Curve& k) {
  const double t2 = k.t2(), v = k.v();
  if (k.firstHalf()) return -k.c / 2 * (rootOf(1 - t2 * t2) - 1) + k.b;
  return k.c / 2 * (rootOf(1 - v * v) + 1) + k.b;
}

double inBounce(const Curve& k) { return easeInBounce(k.b, k.e, k.t); }
double outBounce(const Curve& k) { return easeOutBounce(k.b, k.e, k.t); }
double inOutBounce(const Curve& k) {
  if (lessThan(k.t, 0.5)) return easeInBounce(0, k.c, k.t * 2) * 0.5 + k.b;
  return easeOutBounce(0, k.c, k.t * 2 - 1) * 0.5 + k.c * 0.5 + k.b;
}

double inBack(const Curve& k) {
  const double s = backOvershoot;
  return k.c * k.t * k.t * ((s + 1) * k.t - s) + k.b;
}
double outBack(const Curve& k) {
  const double s = backOvershoot, u = k.u();
  return k.c * (u * u * ((s + 1) * u + s) + 1) + k.b;
}
double inOutBack(const Curve& k) {
  const double s = backOvershoot * 1.525, t2 = k.t2(), v = k.v();
  if (k.firstHalf()) return k.c / 2 * t2 * t2 * ((s + 1) * t2 - s) + k.b;
  return k.c / 2 * (v * v * ((s + 1) * v + s) + 2) + k.b;
}

// sin((x - 0.075) * 2 pi / 0.3), multiplied and divided left to right.
double elasticWave(double x) { return std::sin((x - elasticPhase) * twoPi / elasticPeriod); }

double inElastic(const Curve& k) {
  if (equalTo(k.t, 0)) return k.b;
  if (equalTo(k.t, 1)) return k.e;
  const double u = k.u();
  return -(k.c * std::pow(2.0, u * 10) * elasticWave(u)) + k.b;
}
double outElastic(const Curve& k) {
  if (equalTo(k.t, 0)) return k.b;
  if (equalTo(k.t, 1)) return k.e;
  return k.c * std::pow(2.0, k.t * -10) * elasticWave(k.t) + k.e;
}
double inOutElastic(const Curve& k) {
  if (equalTo(k.t, 0)) return k.b;
  if (equalTo(k.t2(), 2)) return k.e;
  const double w = k.w();
  if (k.firstHalf()) return k.c * std::pow(2.0, w * 10) * elasticWave(w) * -0.5 + k.b;
  return k.c * std::pow(2.0, w * -10) * elasticWave(w) * 0.5 + k.e;
}

// Degrees along the shorter arc; the result may leave 0 .. 360.
double angle(const Curve& k) {
  const double d = k.e - k.b;
  if (lessThan(d, -180)) return k.b + ((360 - k.b) + k.e) * k.t;
  if (greaterThan(d, 180)) return k.b + -((360 - k.e) + k.b) * k.t;
  return k.b + d * k.t;
}

double spring(const Curve& k) {
  const double t = k.t;
  const double swing = std::sin(t * (t * t * t * 2.5 + 0.2) * pi) * std::pow(std::max(1 - t, 0.0), 2.2);
  return k.b + k.c * ((swing + t) * ((1 - t) * 1.2 + 1));
}

// Swings about 0 with the end as its amplitude; the start plays no part.
double shake(const Curve& k) {
  if (equalTo(k.t, 0) || equalTo(k.t, 1)) return 0;
  const double phase = shakePeriod / twoPi * arcSine(0);
  return k.e * std::pow(2.0, k.t * -10) * std::sin((k.t - phase) * twoPi / shakePeriod);
}

using CurveFunction = double (*)(const Curve&);

constexpr CurveFunction curves[] = {
    inQuad,   outQuad,   inOutQuad,   inCubic,   outCubic,    inOutCubic,   inQuart,
    outQuart, inOutQuart, inQuint,    outQuint,  inOutQuint,  inSine,       outSine,
    inOutSine, inExpo,   outExpo,     inOutExpo, inCirc,      outCirc,      inOutCirc,
    inBounce, outBounce, inOutBounce, inBack,    outBack,     inOutBack,    inElastic,
    outElastic, inOutElastic, angle,  spring,    shake,
};
static_assert(std::size(curves) == static_cast<std::size_t>(easing::shake));

// The bounce thresholds, shifts and addends.
constexpr double bounceFactor = 7.5625;

}  // namespace

double easeValue(double t, std::int32_t start, std::int32_t end, std::int32_t type) {
  if (type < 1 || type > static_cast<std::int32_t>(std::size(curves))) return 0;
  if (lessThan(t, 0))
    t = 0;
  else if (greaterThan(t, 1))
    t = 1;
  const double b = start, e = end;
  return curves[type - 1](Curve{t, b, e, e - b});
}

double easeOutBounce(double start, double end, double t) {
  const double c = end - start;
  if (lessThan(t, 1 / 2.75)) return c * (t * t * bounceFactor) + start;
  if (lessThan(t, 2 / 2.75)) {
    const double y = t - 1.5 / 2.75;
    return c * (y * y * bounceFactor + 0.75) + start;
  }
  if (lessThan(t, 2.5 / 2.75)) {
    const double y = t - 2.25 / 2.75;
    return c * (y * y * bounceFactor + 0.9375) + start;
  }
  const double y = t - 2.625 / 2.75;
  return c * (y * y * bounceFactor + 0.984375) + start;
}

double easeInBounce(double start, double end, double t) {
  const double c = end - start;
  return (c - easeOutBounce(0, c, 1 - t)) + start;
}

double arcSine(double x) {
  if (lessThan(x, -1) || greaterThan(x, 1)) return 0;
  const double rest = 1 - x * x;
  // At |x| = 1 (or a hair beyond, within the tolerance) the quotient would be an
  // infinity; give its arctangent without dividing by zero, which a caller with
  // unmasked exceptions would feel.
  if (rest <= 0) return std::copysign(std::atan(std::numeric_limits<double>::infinity()), x);
  return std::atan(x / std::sqrt(rest));
}
