#include "platform/timer/thread_timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <chrono>
#include <climits>
#include <unordered_map>

namespace {

struct RunningTimer {
  TimerId id;
  TimerProcedure procedure;
};

// Receives the Qt timer events of one thread and hands them to the procedures.
class TimerHost final : public QObject {
 public:
  using QObject::QObject;

  TimerId add(int periodMs, TimerProcedure procedure, TimerId id) {
    const int qtId = startTimer(periodMs, Qt::PreciseTimer);
    if (qtId == 0) return 0;
    byQtId_.emplace(qtId, RunningTimer{id, procedure});
    qtIdById_.emplace(id, qtId);
    return id;
  }

  bool remove(TimerId id) {
    const auto found = qtIdById_.find(id);
    if (found == qtIdById_.end()) return false;
    QObject::killTimer(found->second);
    byQtId_.erase(found->second);
    qtIdById_.erase(found);
    return true;
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    const auto found = byQtId_.find(event->timerId());
    if (found == byQtId_.end()) return;
    // Copied out: the procedure may kill this timer or set others, which changes the maps.
    const RunningTimer timer = found->second;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto tickCount = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    timer.procedure(nullptr, timerMessage, timer.id, tickCount);
  }

 private:
  std::unordered_map<int, RunningTimer> byQtId_;
  std::unordered_map<TimerId, int> qtIdById_;
};

// The host of the calling thread. On the application's thread it is a child of the
// application object, so it goes (with its timers) when the application goes and a
// later application gets a fresh one; on other threads it goes when the thread ends.
struct HostSlot {
  QPointer<TimerHost> host;
  ~HostSlot() { delete host.data(); }
};
thread_local HostSlot hostSlot;

TimerHost* hostOfThisThread(bool create) {
  if (hostSlot.host) return hostSlot.host.data();
  if (!create || QAbstractEventDispatcher::instance() == nullptr) return nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  QObject* parent = app != nullptr && app->thread() == QThread::currentThread() ? app : nullptr;
  hostSlot.host = new TimerHost(parent);
  return hostSlot.host.data();
}

TimerId nextId() {
  static std::atomic<TimerId> last{0};
  TimerId id = last.fetch_add(1, std::memory_order_relaxed) + 1;
  while (id == 0) id = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

}  // namespace

TimerId setTimer(std::uint32_t periodMs, TimerProcedure procedure) {
  if (procedure == nullptr) return 0;
  TimerHost* host = hostOfThisThread(true);
  if (host == nullptr) return 0;
  const int period = periodMs == 0 ? 1 : periodMs > INT_MAX ? INT_MAX : static_cast<int>(periodMs);
  return host->add(period, procedure, nextId());
}

bool killTimer(TimerId id) {
  TimerHost* host = hostOfThisThread(false);
  return host != nullptr && host->remove(id);
}
