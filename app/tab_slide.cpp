#include "app/tab_slide.h"

#include <cmath>
#include <limits>
#include <memory>

#include "app/speed_up_app.h"
#include "tween/tween.h"

namespace {

std::unique_ptr<Tween> globalTween;

// Truncation toward zero; NaN and values beyond the int range (which a double-to-int
// conversion would leave undefined) become 0 and the range's ends.
int truncatedLeft(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (t >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(t);
}

}  // namespace

void buildGlobalTween() { globalTween = std::make_unique<Tween>(); }

void destroyGlobalTween() { globalTween.reset(); }

void tabSlide() {
  if (globalTween) globalTween->tweenStart(600, 0, easing::spring, onTabSlide);
}

bool tabSlideRunning() { return globalTween && globalTween->tweenPeriod() != 0; }

void onTabSlide(double value, double) { setTabLeft(value); }

void setTabLeft(double value) {
  writeProperty(controlOf(MainControl::选择夹EX1), kPropLeft, truncatedLeft(value));
}
