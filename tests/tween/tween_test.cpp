// The tween: the program's slide from 600 to 0, the end of an animation within the
// tolerance, the order on the last tick, refused starts, periods, copies, and the
// failures (no timer, odd durations). Ticks come from the real timer where the event
// loop runs, and from calls of the timer procedure (the thunk) where a test counts them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/core_application.h"
#include "tween/tween.h"

namespace {

// Registered once for the whole binary; gtest takes ownership of the object and sets it up before
// any test runs.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

// What the callbacks saw, in order.
struct Event {
  std::string what;  // "value" or "finish"
  double value = 0;
  double percent = 0;
  // The tween's period at the moment of the callback, or -1 when no tween is watched.
  std::int32_t periodInside = -1;
};
// Global because the callbacks are plain functions; each fixture clears it in SetUp.
std::vector<Event> events;
// Lets the callbacks read the period while they run; the fixture sets and clears it.
const Tween* watched = nullptr;

void onValue(double value, double percent) {
  events.push_back({"value", value, percent, watched != nullptr ? watched->tweenPeriod() : -1});
}
void onFinish() {
  events.push_back({"finish", 0, 0, watched != nullptr ? watched->tweenPeriod() : -1});
}

// Calls the timer procedure the way the platform would on expiry, with timerMessage and the
// tween's own timer id. This lets tests count ticks without the event loop.
void tick(const Tween& tween) {
  tween.timerProcedure()(nullptr, timerMessage, static_cast<std::uintptr_t>(tween.tweenTimerId()), 0);
}

class TweenTest : public ::testing::Test {
 protected:
  // Every fixture test starts with no events and with its tween watched.
  void SetUp() override {
    events.clear();
    watched = &tween;
    ASSERT_NE(tween.timerProcedure(), nullptr);
  }
  void TearDown() override { watched = nullptr; }
  Tween tween;
};

TEST_F(TweenTest, NewTweenIsIdleWithItsTimerProcedure) {
  EXPECT_EQ(tween.tweenPeriod(), 0);
  EXPECT_EQ(tween.tweenTimerId(), 0);
  EXPECT_EQ(tween.tweenValue(), 0);
  EXPECT_FALSE(tween.tweenValueCallback());
  EXPECT_EQ(tween.progress(), 0);
  EXPECT_EQ(tween.easingType(), 0);
  EXPECT_EQ(tween.duration(), 0);
  // The operation table has 10 entries.
  EXPECT_EQ(Tween::operationTable().size(), 10u);
}

// Default duration 400 and period 10: each tick adds 10/400 = 0.025 to the progress, so the slide
// takes 40 ticks.
TEST_F(TweenTest, SlideReportsFortyValuesEndingExactlyAtZero) {
  ASSERT_TRUE(tween.tweenStart(600, 0, easing::spring, onValue));
  EXPECT_EQ(tween.tweenValue(), 0);  // nothing before the first tick
  EXPECT_NE(tween.tweenTimerId(), 0);
  while (tween.tweenPeriod() != 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  // 40 value reports, one per tick, and no finish because none was given.
  ASSERT_EQ(events.size(), 40u);  // no finish callback
  double lowest = 600;
  // All reports but the last must come while the timer still runs with period 10, with rising
  // percent.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].what, "value");
    EXPECT_EQ(events[i].periodInside, 10);
    lowest = std::min(lowest, events[i].value);
    if (i > 0) {
      EXPECT_GT(events[i].percent, events[i - 1].percent);
    }
  }
  // The first tick is at t = 0.025, the same point as the table row for the slide start.
  EXPECT_NEAR(events[0].value, 548.103, 0.0005);
  EXPECT_NEAR(events[0].percent, 2.5, 1e-12);
  // Report 9 is tick 10 at t = 0.25; report 19 is t = 0.5 and report 38 is t = 0.975.
  EXPECT_NEAR(events[9].value, 201.998, 0.0005);
  EXPECT_NEAR(events[19].value, -30.609, 0.0005);
  EXPECT_NEAR(events[38].value, -2.733, 0.0005);
  // The cast truncates toward zero, so the lowest overshoot lies between -51 and -50 exclusive and
  // inclusive respectively.
  EXPECT_EQ(static_cast<std::int32_t>(lowest), -50);
  EXPECT_EQ(events[39].value, 0.0);
  // Forty additions of 0.025 give 1.0000000000000004, so the last percent is slightly over 100.
  EXPECT_EQ(events[39].percent, 100.00000000000004);
  // The timer is already stopped when the last value is reported.
  EXPECT_EQ(events[39].periodInside, 0);
  EXPECT_EQ(tween.tweenValue(), 0.0);
  EXPECT_EQ(tween.tweenTimerId(), 0);
}

// Duration 300 gives a step of 10/300. Thirty additions reach 0.9999999999999999, which is below 1
// but within the tolerance, so the animation ends on tick 30.
TEST_F(TweenTest, DurationOf300EndsOnTheThirtiethTickWithinTheTolerance) {
  ASSERT_TRUE(tween.tweenStart(0, 50, easing::inQuad, onValue, onFinish, {}, 300));
  for (int i = 0; i < 29; ++i) tick(tween);
  EXPECT_EQ(tween.tweenPeriod(), 10);
  EXPECT_EQ(events.size(), 29u);
  tick(tween);
  EXPECT_EQ(tween.tweenPeriod(), 0);
  EXPECT_LT(tween.progress(), 1.0);
  EXPECT_EQ(tween.progress(), 0.9999999999999999);
  ASSERT_EQ(events.size(), 31u);
  EXPECT_EQ(events[29].what, "value");
  // The last report is the end itself, 50, even though the progress never reached 1.
  EXPECT_EQ(events[29].value, 50.0);
  EXPECT_EQ(events[29].percent, 99.99999999999999);
  EXPECT_EQ(events[30].what, "finish");
}

TEST_F(TweenTest, LastTickStopsTheTimerThenReportsTheEndThenFinishes) {
  // Duration 20 gives a step of 0.5: the first tick is at t = 0.5 and the second ends the
  // animation.
  ASSERT_TRUE(tween.tweenStart(-20, 80, easing::outBounce, onValue, onFinish, {}, 20));
  const TimerId timer = static_cast<TimerId>(tween.tweenTimerId());
  tick(tween);
  tick(tween);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].periodInside, 10);
  // The first tick reports the curve: -20 + 100 * 0.765625 = 56.5625.
  EXPECT_EQ(events[0].value, easeOutBounce(-20, 80, 0.5));
  EXPECT_EQ(events[1].what, "value");
  EXPECT_EQ(events[1].periodInside, 0);
  EXPECT_EQ(events[1].value, 80.0);  // the end, not the curve
  EXPECT_EQ(events[2].what, "finish");
  EXPECT_EQ(events[2].periodInside, 0);
  // killTimer fails because the tween already killed this timer on the last tick.
  EXPECT_FALSE(killTimer(timer));  // already gone
}

Tween* restartTarget = nullptr;
bool restarted = false;
// Runs as a finish callback and starts a new animation on the same tween.
void startAgain() { restarted = restartTarget->tweenStart(5, 6, easing::inQuad, onValue); }

// Duration 10 gives a step of 1, so one tick ends the first animation. The new start succeeds, so
// the tween is idle by the time finish runs, and afterwards the new animation's fields stand.
TEST_F(TweenTest, FinishCallbackMayStartTheNextAnimation) {
  restartTarget = &tween;
  restarted = false;
  ASSERT_TRUE(tween.tweenStart(0, 100, easing::inQuad, onValue, startAgain, {}, 10));
  tick(tween);
  EXPECT_TRUE(restarted);
  EXPECT_EQ(tween.tweenPeriod(), 10);
  EXPECT_NE(tween.tweenTimerId(), 0);
  EXPECT_EQ(tween.startValue(), 5);
  EXPECT_EQ(tween.progress(), 0);
  EXPECT_FALSE(tween.finishCallback());
}

TEST_F(TweenTest, RefusedStartsChangeNothing) {
  // Period given as 0.
  EXPECT_FALSE(tween.tweenStart(1, 2, easing::spring, onValue, onFinish, 0, 100));
  EXPECT_EQ(tween.tweenPeriod(), 0);
  EXPECT_EQ(tween.tweenTimerId(), 0);
  EXPECT_EQ(tween.startValue(), 0);
  EXPECT_FALSE(tween.tweenValueCallback());

  // While an animation runs.
  ASSERT_TRUE(tween.tweenStart(600, 0, easing::spring, onValue, onFinish));
  tick(tween);
  tick(tween);
  const std::int32_t timer = tween.tweenTimerId();
  const double progress = tween.progress();
  const double value = tween.tweenValue();
  // Refused while running, even with different values; every field below keeps the running
  // animation's value.
  EXPECT_FALSE(tween.tweenStart(1, 2, easing::inQuad, nullptr, nullptr, 20, 100));
  EXPECT_EQ(tween.startValue(), 600);
  EXPECT_EQ(tween.endValue(), 0);
  EXPECT_EQ(tween.progress(), progress);
  EXPECT_EQ(tween.tweenValue(), value);
  EXPECT_EQ(tween.easingType(), easing::spring);
  // 400 is the default duration the running animation took.
  EXPECT_EQ(tween.duration(), 400);
  EXPECT_EQ(tween.tweenPeriod(), 10);
  EXPECT_EQ(tween.tweenTimerId(), timer);
  EXPECT_EQ(tween.tweenValueCallback(), RoutineRef(onValue));
  EXPECT_EQ(tween.finishCallback(), RoutineRef(onFinish));
}

TEST_F(TweenTest, NegativePeriodIsNotRefused) {
  // -1 is accepted: the period is stored and a timer is made.
  EXPECT_TRUE(tween.tweenStart(0, 10, {}, onValue, {}, -1));
  EXPECT_EQ(tween.tweenPeriod(), -1);
  EXPECT_NE(tween.tweenTimerId(), 0);
  // Stops the timer so no ticks reach later tests.
  tween.tweenSetPeriod(0);
}

TEST_F(TweenTest, OmittedArgumentsTakeTheirDefaults) {
  ASSERT_TRUE(tween.tweenStart(0, 100, {}, onValue));
  // {} as the curve gives inQuad here.
  EXPECT_EQ(tween.easingType(), easing::inQuad);
  EXPECT_EQ(tween.duration(), 400);
  EXPECT_EQ(tween.tweenPeriod(), 10);
  EXPECT_FALSE(tween.finishCallback());
  tick(tween);
  ASSERT_EQ(events.size(), 1u);
  // t = 10/400 = 0.025, and inQuad gives 100 * 0.025^2 = 0.0625.
  EXPECT_EQ(events[0].value, 0.0625);  // InQuad at t = 10 / 400
  EXPECT_EQ(tween.tweenValue(), 0.0625);
  tween.tweenSetPeriod(0);
}

TEST_F(TweenTest, SetPeriod) {
  // Idle: 0 does nothing.
  tween.tweenSetPeriod(0);
  EXPECT_EQ(tween.tweenPeriod(), 0);
  EXPECT_EQ(tween.tweenTimerId(), 0);

  ASSERT_TRUE(tween.tweenStart(0, 100, easing::inQuad, onValue));
  const auto first = static_cast<TimerId>(tween.tweenTimerId());
  // The current period: the same timer goes on.
  tween.tweenSetPeriod(10);
  EXPECT_EQ(static_cast<TimerId>(tween.tweenTimerId()), first);
  tick(tween);
  const double progress = tween.progress();

  // Another period replaces the timer and goes on from the same progress.
  tween.tweenSetPeriod(20);
  const auto second = static_cast<TimerId>(tween.tweenTimerId());
  EXPECT_NE(second, first);
  EXPECT_NE(second, 0u);
  EXPECT_FALSE(killTimer(first));
  EXPECT_EQ(tween.tweenPeriod(), 20);
  EXPECT_EQ(tween.progress(), progress);

  // 0 stops, keeping the progress; a later start begins again from 0.
  tween.tweenSetPeriod(0);
  EXPECT_EQ(tween.tweenPeriod(), 0);
  EXPECT_EQ(tween.tweenTimerId(), 0);
  EXPECT_FALSE(killTimer(second));
  EXPECT_EQ(tween.progress(), progress);
  // A non-zero period on an idle tween ticks with the fields as they are.
  tween.tweenSetPeriod(15);
  EXPECT_NE(tween.tweenTimerId(), 0);
  tick(tween);
  EXPECT_EQ(tween.progress(), progress + 10.0 / 400);
  tween.tweenSetPeriod(0);
  // A new start resets the progress to 0.
  ASSERT_TRUE(tween.tweenStart(0, 100));
  EXPECT_EQ(tween.progress(), 0);
  tween.tweenSetPeriod(0);
}

// Period 20 with duration 100 still takes 100/10 = 10 ticks: each tick adds 0.1, not 0.2.
TEST_F(TweenTest, PeriodDoesNotChangeTheNumberOfTicks) {
  ASSERT_TRUE(tween.tweenStart(0, 100, easing::inQuad, onValue, {}, 20, 100));
  for (int i = 0; i < 9; ++i) tick(tween);
  EXPECT_EQ(tween.tweenPeriod(), 20);
  tick(tween);
  EXPECT_EQ(tween.tweenPeriod(), 0);
  EXPECT_EQ(events.size(), 10u);
}

TEST_F(TweenTest, CopySharesTheTimerAndStepsTheSource) {
  ASSERT_TRUE(tween.tweenStart(0, 100, easing::inQuad, onValue));
  tick(tween);
  {
    // The copy shares the timer id and the timer procedure, so ticks through it reach the source.
    Tween copy = tween.tweenCopy();
    EXPECT_EQ(copy.tweenTimerId(), tween.tweenTimerId());
    EXPECT_EQ(copy.timerProcedure(), tween.timerProcedure());
    EXPECT_EQ(copy.tweenPeriod(), 10);
    EXPECT_EQ(copy.progress(), tween.progress());
    EXPECT_EQ(copy.tweenValueCallback(), tween.tweenValueCallback());
    const double copied = copy.progress();
    // The shared procedure steps the source, adding 0.025 to it, and leaves the copy's progress
    // alone.
    tick(copy);  // the shared procedure
    EXPECT_EQ(copy.progress(), copied);
    EXPECT_EQ(tween.progress(), copied + 10.0 / 400);
  }
  // Destroying the copy killed the shared timer; the source still counts as running.
  EXPECT_FALSE(killTimer(static_cast<TimerId>(tween.tweenTimerId())));
  EXPECT_EQ(tween.tweenPeriod(), 10);
  tween.tweenSetPeriod(0);
}

TEST(TweenLifetime, CopyThatOutlivesItsSourceStepsNothing) {
  // Not a fixture test, so the events are cleared here.
  events.clear();
  auto source = std::make_unique<Tween>();
  ASSERT_TRUE(source->tweenStart(0, 100, easing::inQuad, onValue));
  Tween copy = source->tweenCopy();
  source.reset();
  // The procedure of a destroyed tween must report nothing and step nothing.
  tick(copy);  // the procedure of a tween that is gone
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(copy.progress(), 0);
}

TEST(TweenLifetime, DestroyStopsTheTimer) {
  auto tween = std::make_unique<Tween>();
  ASSERT_TRUE(tween->tweenStart(0, 100));
  const auto timer = static_cast<TimerId>(tween->tweenTimerId());
  ASSERT_NE(timer, 0u);
  tween.reset();
  // Destroying the tween killed its timer, so killTimer fails.
  EXPECT_FALSE(killTimer(timer));
}

TEST(TweenLifetime, TableDestroyAndCopy) {
  Tween tween;
  ASSERT_TRUE(tween.tweenStart(3, 4));
  const auto table = Tween::operationTable();
  // The copy slot returns a heap tween, deleted at the end of the test.
  auto* copy = reinterpret_cast<Tween* (*)(const Tween*)>(table[Tween::slotCopy])(&tween);
  EXPECT_EQ(copy->tweenTimerId(), tween.tweenTimerId());
  EXPECT_EQ(copy->startValue(), 3);
  const auto timer = static_cast<TimerId>(tween.tweenTimerId());
  // The destroy slot kills the timer but leaves the fields as they were.
  reinterpret_cast<void (*)(Tween*)>(table[Tween::slotDestroy])(&tween);
  EXPECT_FALSE(killTimer(timer));
  EXPECT_EQ(tween.tweenTimerId(), static_cast<std::int32_t>(timer));  // no field cleared
  delete copy;
}

// Duration 0 makes the step 10/0 = +inf, so the first tick ends it with an infinite percent and
// the end value.
TEST_F(TweenTest, ZeroDurationEndsOnTheFirstTick) {
  ASSERT_TRUE(tween.tweenStart(7, 9, easing::inQuad, onValue, {}, {}, 0));
  tick(tween);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 9.0);
  EXPECT_EQ(events[0].percent, std::numeric_limits<double>::infinity());
  EXPECT_EQ(tween.tweenPeriod(), 0);
}

// Duration -100 makes the step -0.1, so the progress only falls and never reaches 1. After 5 ticks
// it is -0.5, shown as -50 percent.
TEST_F(TweenTest, NegativeDurationNeverEnds) {
  ASSERT_TRUE(tween.tweenStart(7, 9, easing::inQuad, onValue, onFinish, {}, -100));
  for (int i = 0; i < 5; ++i) tick(tween);
  ASSERT_EQ(events.size(), 5u);
  for (const Event& e : events) EXPECT_EQ(e.value, 7.0);  // t clamped to 0
  EXPECT_EQ(events[4].percent, -50.0);
  EXPECT_EQ(tween.tweenPeriod(), 10);
  tween.tweenSetPeriod(0);
}

// Without a value callback the value is still stored: 0.5^2 * 100 = 25 after the first tick, then
// 100; only finish is recorded.
TEST_F(TweenTest, TicksWithoutValueCallback) {
  ASSERT_TRUE(tween.tweenStart(0, 100, easing::inQuad, {}, onFinish, {}, 20));
  tick(tween);
  EXPECT_EQ(tween.tweenValue(), 25);
  tick(tween);
  EXPECT_EQ(tween.tweenValue(), 100);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, "finish");
}

// The first start succeeds with timer id 0 but sets period 10, so the tween counts as running and
// the second start is refused until the period is set to 0.
TEST(TweenFailure, NoTimerMeansNoTicksAndLaterStartsRefused) {
  // A thread without an event loop: the platform gives no timer.
  bool first = false, second = false, afterStop = false;
  std::int32_t timerId = -1, period = -1;
  std::thread([&] {
    Tween tween;
    first = tween.tweenStart(0, 100);
    timerId = tween.tweenTimerId();
    period = tween.tweenPeriod();
    second = tween.tweenStart(0, 100);
    tween.tweenSetPeriod(0);
    afterStop = tween.tweenStart(0, 100);
  }).join();
  EXPECT_TRUE(first);
  EXPECT_EQ(timerId, 0);
  EXPECT_EQ(period, 10);
  EXPECT_FALSE(second);
  EXPECT_TRUE(afterStop);
}

TEST_F(TweenTest, EaseTouchesNoField) {
  EXPECT_EQ(tween.tweenEase(easing::spring, 0.5, 0, 100), easeValue(0.5, 0, 100, easing::spring));
  EXPECT_EQ(tween.tweenEase(easing::inQuad, 0.5, 0, 100), 25);
  // Here {} is curve number 0, which gives 0, unlike in tweenStart where {} means inQuad.
  EXPECT_EQ(tween.tweenEase({}, 0.5, 0, 100), 0);
  EXPECT_EQ(tween.tweenValue(), 0);
  EXPECT_EQ(tween.startValue(), 0);
  EXPECT_EQ(tween.easingType(), 0);
}

TEST_F(TweenTest, TableMethodsCanBeBoundByNumber) {
  ASSERT_TRUE(tween.tweenStart(0, 100, {}, {}, {}, 25));
  const auto table = Tween::operationTable();
  // Method numbers count from 1, so slot k is bound as number k + 1.
  const CodeAddress period = makeMethodThunk(&tween, table, Tween::slotPeriod + 1);
  const CodeAddress setPeriod = makeMethodThunk(&tween, table, Tween::slotSetPeriod + 1, 1);
  ASSERT_NE(period, nullptr);
  ASSERT_NE(setPeriod, nullptr);
  EXPECT_EQ(reinterpret_cast<std::int32_t (*)()>(period)(), 25);
  // The one word passed on becomes the new period, 0, which stops the tween.
  reinterpret_cast<void (*)(MethodWord)>(setPeriod)(0);
  EXPECT_EQ(tween.tweenPeriod(), 0);
  EXPECT_EQ(reinterpret_cast<std::int32_t (*)()>(period)(), 0);
}

// invokeByAddress hands each routine the leading arguments it declares.
std::vector<double> received;
// -1 marks a call that received no arguments.
void none() { received = {-1}; }
void oneReal(double a) { received = {a}; }
void twoReals(double a, double b) { received = {a, b}; }
int allSeven(double a, double b, std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f,
             std::int32_t g) {
  received = {a, b, double(c), double(d), double(e), double(f), double(g)};
  // With the test's arguments this is 3 + 7 = 10.
  return c + g;
}
bool threeArguments(double a, double b, std::int32_t c) {
  received = {a, b, double(c)};
  // true comes back from invokeByAddress as 1.
  return true;
}

TEST(InvokeByAddress, PassesTheLeadingArgumentsTheRoutineDeclares) {
  struct Case {
    RoutineRef routine;
    std::vector<double> expected;
    std::int32_t result;
  };
  const Case cases[] = {
      {none, {-1}, 0},
      {oneReal, {1.5}, 0},
      {twoReals, {1.5, -2.25}, 0},
      {threeArguments, {1.5, -2.25, 3}, 1},
      {allSeven, {1.5, -2.25, 3, 4, 5, 6, 7}, 10},
  };
  for (const Case& c : cases) {
    received.clear();
    // Every routine is offered all seven values; each receives only the ones it declares.
    EXPECT_EQ(invokeByAddress(c.routine, 1.5, -2.25, 3, 4, 5, 6, 7), c.result);
    EXPECT_EQ(received, c.expected);
  }
  // Omitted arguments are zeros.
  received.clear();
  // Omitted ints are 0, so c + g = 0.
  EXPECT_EQ(invokeByAddress(allSeven, 1.5), 0);
  EXPECT_EQ(received, (std::vector<double>{1.5, 0, 0, 0, 0, 0, 0}));
  // None: nothing is called.
  received.clear();
  // An empty reference calls nothing and gives 0.
  EXPECT_EQ(invokeByAddress({}, 1, 2), 0);
  EXPECT_EQ(invokeByAddress(static_cast<void (*)()>(nullptr)), 0);
  EXPECT_TRUE(received.empty());
  // A null function pointer makes an empty RoutineRef.
  EXPECT_FALSE(RoutineRef(static_cast<void (*)()>(nullptr)));
}

}  // namespace
