// Tween: moves one number from a start to an end value in fixed timer ticks, shaped by
// one of the easing curves, handing every new value to a value callback and calling an
// optional finish callback once at the end. Everything runs on the UI thread: the ticks
// come from a thread timer whose procedure is a method thunk bound to this tween's step.
//
// Construction is the initialiser (it builds the thunk), destruction stops a running
// timer. A tween stays where it was built (the thunk holds its address): it is neither
// copied nor moved implicitly; tweenCopy makes the explicit copy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/timer/thread_timer.h"
#include "tween/easing.h"
#include "tween/method_thunk.h"
#include "tween/routine_ref.h"

class Tween {
 public:
  // Slot order of the operation table.
  enum Slot : std::int32_t {
    slotDestroy, slotCopy, slotStep, slotSetPeriod, slotPeriod,
    slotTimerId, slotValueCallback, slotStart, slotValue, slotEase,
    slotCount,
  };

  // tweenInit: every field 0, and the timer procedure a thunk of tweenStep (method
  // number 3) bound to this tween, or null when none could be built.
  Tween();
  // tweenDestroy: kills a running timer; a copy still sharing the timer loses it too.
  ~Tween();
  Tween(Tween&&) = delete;
  Tween& operator=(const Tween&) = delete;
  Tween& operator=(Tween&&) = delete;

  // Every field copied unchanged, timer id and timer procedure included: the copy's
  // timer procedure still steps this tween.
  Tween tweenCopy() const;

  // One tick; the timer procedure calls it.
  void tweenStep();

  // Milliseconds between ticks; 0 stops the timer. The current period does nothing.
  void tweenSetPeriod(std::int32_t period);

  std::int32_t tweenPeriod() const { return period_; }
  std::int32_t tweenTimerId() const { return static_cast<std::int32_t>(timerId_); }
  RoutineRef tweenValueCallback() const { return valueCallback_; }

  // Starts an animation; false (and nothing changes) when the period is given as 0 or an
  // animation runs. Callbacks not given are none.
  bool tweenStart(std::int32_t start, std::int32_t end,
                  std::optional<std::int32_t> easingType = {}, RoutineRef valueCallback = {},
                  RoutineRef finishCallback = {}, std::optional<std::int32_t> period = {},
                  std::optional<std::int32_t> duration = {});

  double tweenValue() const { return currentValue_; }

  // easeValue(t, start, end, type), touching no field; an omitted type gives 0.
  double tweenEase(std::optional<std::int32_t> easingType, double t, std::int32_t start,
                   std::int32_t end) const;

  // The other fields, for whoever watches the tween.
  TimerProcedure timerProcedure() const { return timerProcedure_; }
  std::int32_t startValue() const { return start_; }
  std::int32_t endValue() const { return end_; }
  double progress() const { return progress_; }
  std::int32_t easingType() const { return easingType_; }
  std::int32_t duration() const { return duration_; }
  RoutineRef finishCallback() const { return finishCallback_; }

  // The ten operations in slot order, each called with the tween as its first argument:
  //   0 void(Tween*)  destroy: kills the timer (the owner frees the record)
  //   1 Tween*(const Tween*)  copy, a new record the caller deletes
  //   2 void(Tween*)  step
  //   3 void(Tween*, MethodWord period)
  //   4 int32(const Tween*)  period      5 int32(const Tween*)  timer id
  //   6 RoutineRef(const Tween*)  value callback
  //   7 bool(Tween*, int32, int32, optional<int32>, RoutineRef, RoutineRef,
  //          optional<int32>, optional<int32>)  start
  //   8 double(const Tween*)  value
  //   9 double(const Tween*, optional<int32>, double, int32, int32)  ease
  static OperationTable operationTable();

 private:
  friend struct TweenAccess;
  struct CopyOf {};
  Tween(const Tween&) = default;
  Tween(const Tween& source, CopyOf);
  void stopTimer() const;

  TimerId timerId_ = 0;
  std::int32_t period_ = 0;
  TimerProcedure timerProcedure_ = nullptr;
  std::int32_t start_ = 0;
  std::int32_t end_ = 0;
  double progress_ = 0;
  std::int32_t easingType_ = 0;
  std::int32_t duration_ = 0;
  RoutineRef valueCallback_;
  RoutineRef finishCallback_;
  double currentValue_ = 0;
  // Whether this tween built its timer procedure (a copy shares its source's).
  bool ownsTimerProcedure_ = false;
};
