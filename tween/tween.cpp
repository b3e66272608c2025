#include "tween/tween.h"

namespace {

// The ticks of a duration count in steps of the default period, whatever the period is.
constexpr double defaultPeriodMs = 10;
constexpr double endTolerance = 0.0000001;

// Table entries: the operations with the tween as their first argument.
void destroyOperation(Tween* self);
Tween* copyOperation(const Tween* self);
void stepOperation(Tween* self) { self->tweenStep(); }
void setPeriodOperation(Tween* self, MethodWord period) {
  self->tweenSetPeriod(static_cast<std::int32_t>(period));
}
std::int32_t periodOperation(const Tween* self) { return self->tweenPeriod(); }
std::int32_t timerIdOperation(const Tween* self) { return self->tweenTimerId(); }
RoutineRef valueCallbackOperation(const Tween* self) { return self->tweenValueCallback(); }
bool startOperation(Tween* self, std::int32_t start, std::int32_t end,
                    std::optional<std::int32_t> easingType, RoutineRef valueCallback,
                    RoutineRef finishCallback, std::optional<std::int32_t> period,
                    std::optional<std::int32_t> duration) {
  return self->tweenStart(start, end, easingType, valueCallback, finishCallback, period, duration);
}
double valueOperation(const Tween* self) { return self->tweenValue(); }
double easeOperation(const Tween* self, std::optional<std::int32_t> easingType, double t,
                     std::int32_t start, std::int32_t end) {
  return self->tweenEase(easingType, t, start, end);
}

template <class Function>
Operation entry(Function* function) {
  return reinterpret_cast<Operation>(function);
}

}  // namespace

// The table's destroy and copy reach the private parts through it.
struct TweenAccess {
  static void destroy(Tween* self) { self->stopTimer(); }
  static Tween* copy(const Tween* self) { return new Tween(*self, Tween::CopyOf{}); }
};

namespace {
void destroyOperation(Tween* self) { TweenAccess::destroy(self); }
Tween* copyOperation(const Tween* self) { return TweenAccess::copy(self); }
}  // namespace

OperationTable Tween::operationTable() {
  static const std::array<Operation, slotCount> table = {
      entry(destroyOperation),  entry(copyOperation),    entry(stepOperation),
      entry(setPeriodOperation), entry(periodOperation), entry(timerIdOperation),
      entry(valueCallbackOperation), entry(startOperation), entry(valueOperation),
      entry(easeOperation),
  };
  return table;
}

Tween::Tween() {
  // Method number 3 is slot 2, the step. No words are passed on: the four arguments of
  // a timer procedure are the caller's to remove in this platform's convention.
  timerProcedure_ = reinterpret_cast<TimerProcedure>(makeMethodThunk(this, operationTable(), slotStep + 1));
  ownsTimerProcedure_ = timerProcedure_ != nullptr;
}

Tween::~Tween() {
  stopTimer();
  // A copy may outlive this tween and set a timer with the shared procedure: from now on
  // that procedure reaches nothing instead of a tween that is gone.
  if (ownsTimerProcedure_) unbindMethodThunk(reinterpret_cast<CodeAddress>(timerProcedure_));
}

void Tween::stopTimer() const {
  if (timerId_ != 0) killTimer(timerId_);
}

Tween::Tween(const Tween& source, CopyOf) : Tween(source) { ownsTimerProcedure_ = false; }

Tween Tween::tweenCopy() const { return Tween(*this, CopyOf{}); }

void Tween::tweenStep() {
  progress_ = progress_ + defaultPeriodMs / static_cast<double>(duration_);
  if (progress_ - 1 >= -endTolerance) {
    // Idle before any callback runs, so a finish callback may start the next animation.
    tweenSetPeriod(0);
    currentValue_ = static_cast<double>(end_);
    invokeByAddress(valueCallback_, currentValue_, progress_ * 100);
    if (finishCallback_) invokeByAddress(finishCallback_);
    return;
  }
  currentValue_ = easeValue(progress_, start_, end_, easingType_);
  invokeByAddress(valueCallback_, currentValue_, progress_ * 100);
}

void Tween::tweenSetPeriod(std::int32_t period) {
  if (period == period_) return;
  if (timerId_ != 0) {
    killTimer(timerId_);
    timerId_ = 0;
  }
  if (timerProcedure_ == nullptr) return;
  // A negative period reaches the timer as a large unsigned one, as the platform takes it.
  if (period != 0) timerId_ = setTimer(static_cast<std::uint32_t>(period), timerProcedure_);
  period_ = period;
}

bool Tween::tweenStart(std::int32_t start, std::int32_t end, std::optional<std::int32_t> easingType,
                       RoutineRef valueCallback, RoutineRef finishCallback,
                       std::optional<std::int32_t> period, std::optional<std::int32_t> duration) {
  if (period.has_value() && *period == 0) return false;
  if (tweenPeriod() != 0) return false;
  progress_ = 0;
  currentValue_ = 0;
  start_ = start;
  end_ = end;
  valueCallback_ = valueCallback;
  finishCallback_ = finishCallback;
  easingType_ = easingType.value_or(easing::inQuad);
  duration_ = duration.value_or(400);
  tweenSetPeriod(period.value_or(10));
  return true;
}

double Tween::tweenEase(std::optional<std::int32_t> easingType, double t, std::int32_t start,
                        std::int32_t end) const {
  return easeValue(t, start, end, easingType.value_or(0));
}
