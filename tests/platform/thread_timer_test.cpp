// Thread timers: ticks on the setting thread's event loop with the timer's id, killing
// by id (from inside a tick too), ids never reused, no timer without an event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/timer/thread_timer.h"
#include "tests/support/core_application.h"

namespace {

// Registered during static initialization so gtest sets the environment up before the first test
// runs; the pointer is kept only so that initialization happens.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

// Pumps this thread's events, blocking until more arrive, and checks done before every wait, so a
// condition that is already true returns at once and one that never comes true hangs the test.
template <class Done>
void runLoopUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One call of the timer procedure as record saw it, plus the thread it ran on, so tests can check
// that ticks arrive on the thread that set the timer.
struct Tick {
  WindowHandle window;
  std::uint32_t message;
  std::uintptr_t id;
  std::uint32_t tickCount;
  QThread* thread;
};
// Shared by every test in this file; each test that counts ticks clears it first.
std::vector<Tick> ticks;

void record(WindowHandle window, std::uint32_t message, std::uintptr_t id, std::uint32_t tickCount) {
  ticks.push_back({window, message, id, tickCount, QThread::currentThread()});
}

// Counts recorded ticks of one timer by comparing the recorded id with id.
std::size_t ticksOf(TimerId id) {
  return static_cast<std::size_t>(
      std::count_if(ticks.begin(), ticks.end(), [id](const Tick& t) { return t.id == id; }));
}

TEST(ThreadTimer, TicksOnTheSettingThreadWithItsId) {
  ticks.clear();
  const TimerId id = setTimer(2, record);
  ASSERT_NE(id, 0u);
  runLoopUntil([] { return ticks.size() >= 3; });
  EXPECT_TRUE(killTimer(id));
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ticks[i].window, nullptr);
    EXPECT_EQ(ticks[i].message, timerMessage);
    EXPECT_EQ(ticks[i].id, id);
    EXPECT_EQ(ticks[i].thread, QThread::currentThread());
    if (i > 0) {
      // Tick counts may repeat between ticks but must never go backwards.
      EXPECT_GE(ticks[i].tickCount, ticks[i - 1].tickCount);
    }
  }
}

// The procedure gets no context of its own, so anything it needs to know lives in globals like
// this one.
TimerId selfKilling = 0;
void killItself(WindowHandle window, std::uint32_t message, std::uintptr_t id, std::uint32_t tickCount) {
  record(window, message, id, tickCount);
  // Killing its own timer from inside its tick must succeed.
  EXPECT_TRUE(killTimer(static_cast<TimerId>(id)));
}

TEST(ThreadTimer, KilledTimerTicksNoMore) {
  ticks.clear();
  selfKilling = setTimer(1, killItself);
  const TimerId other = setTimer(3, record);
  ASSERT_NE(selfKilling, 0u);
  ASSERT_NE(other, 0u);
  // The slower timer ticks several times after the faster one killed itself on its
  // first tick.
  runLoopUntil([&] { return ticksOf(other) >= 4; });
  // Exactly one tick shows that the kill made inside the tick stopped the timer before any later
  // tick.
  EXPECT_EQ(ticksOf(selfKilling), 1u);
  // A second kill of an id that is no longer live reports false.
  EXPECT_FALSE(killTimer(selfKilling));
  EXPECT_TRUE(killTimer(other));
  EXPECT_FALSE(killTimer(other));
}

TimerId setInside = 0;
void setAnother(WindowHandle window, std::uint32_t message, std::uintptr_t id, std::uint32_t tickCount) {
  record(window, message, id, tickCount);
  // setInside doubles as a guard, so the kill and the new timer happen only on the first tick,
  // even if a further tick of this timer were already queued.
  if (setInside == 0) {
    killTimer(static_cast<TimerId>(id));
    setInside = setTimer(1, record);
  }
}

TEST(ThreadTimer, ProcedureMaySetATimer) {
  ticks.clear();
  setInside = 0;
  ASSERT_NE(setTimer(1, setAnother), 0u);
  // The timer set from inside a procedure must go on to tick normally, here at least twice.
  runLoopUntil([] { return setInside != 0 && ticksOf(setInside) >= 2; });
  EXPECT_TRUE(killTimer(setInside));
}

TEST(ThreadTimer, RefusesWhatItCannotRun) {
  EXPECT_EQ(setTimer(10, nullptr), 0u);
  EXPECT_FALSE(killTimer(0));
  EXPECT_FALSE(killTimer(0xFFFFFFF0u));
  // A thread without an event loop gets no timer.
  TimerId fromPlainThread = 1;
  // A plain std::thread runs no Qt event loop; fromPlainThread starts at 1, so reading 0
  // afterwards proves setTimer returned 0.
  std::thread([&] { fromPlainThread = setTimer(10, record); }).join();
  EXPECT_EQ(fromPlainThread, 0u);
}

TEST(ThreadTimer, OnlyTheSettingThreadKills) {
  const TimerId id = setTimer(1000, record);
  ASSERT_NE(id, 0u);
  bool killedElsewhere = true;
  // A kill from another thread returns false and leaves the timer alive, as the successful kill
  // below shows.
  std::thread([&] { killedElsewhere = killTimer(id); }).join();
  EXPECT_FALSE(killedElsewhere);
  EXPECT_TRUE(killTimer(id));
}

TEST(ThreadTimer, IdsAreNotHandedOutAgain) {
  std::set<TimerId> ids;
  for (int i = 0; i < 100; ++i) {
    const TimerId id = setTimer(1000, record);
    ASSERT_NE(id, 0u);
    // insert reports false for a duplicate; each id is killed before the next is set, so freed ids
    // must not come back either.
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " came twice";
    EXPECT_TRUE(killTimer(id));
  }
}

TEST(ThreadTimer, PeriodsOutsideTheTimersRangeAreClamped) {
  ticks.clear();
  // The longest period: set, no tick soon, killed.
  const TimerId longest = setTimer(0xFFFFFFFFu, record);
  ASSERT_NE(longest, 0u);
  // Period 0 ticks as a short period.
  const TimerId shortest = setTimer(0, record);
  ASSERT_NE(shortest, 0u);
  runLoopUntil([&] { return ticksOf(shortest) >= 2; });
  // The longest timer must not have ticked in the time the shortest ticked twice.
  EXPECT_EQ(ticksOf(longest), 0u);
  EXPECT_TRUE(killTimer(longest));
  EXPECT_TRUE(killTimer(shortest));
}

TEST(ThreadTimer, WorkerThreadTicksOnItsOwnLoop) {
  QThread* tickedOn = nullptr;
  TimerId id = 0;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // The lambda passed to setTimer captures nothing, so it reaches the loop and the result slot
    // through these statics.
    static QEventLoop* loop;
    QEventLoop ownLoop;
    loop = &ownLoop;
    static QThread** where;
    where = &tickedOn;
    id = setTimer(1, [](WindowHandle, std::uint32_t, std::uintptr_t tickId, std::uint32_t) {
      *where = QThread::currentThread();
      killTimer(static_cast<TimerId>(tickId));
      loop->quit();
    });
    // The loop runs only if the timer was set; otherwise nothing would ever quit it and wait()
    // would block forever.
    if (id != 0) ownLoop.exec();
  }));
  worker->start();
  worker->wait();
  EXPECT_NE(id, 0u);
  // QThread::create returns the thread object itself, so matching worker.get() proves the tick ran
  // on the worker.
  EXPECT_EQ(tickedOn, worker.get());
}

}  // namespace
