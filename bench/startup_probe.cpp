// Linked into a window program for the start-up benchmark: once the first window has
// been exposed and painted, writes "shown <resident kB>" on stdout and ends the process.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

class ShownProbe : public QObject {
 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Expose) {
      auto* window = qobject_cast<QWindow*>(target);
      if (window && window->isExposed()) {
        reported_ = true;
        // After the expose has been handled, so the first frame is painted.
        QTimer::singleShot(0, [] {
          std::printf("shown %ld\n", residentKb());
          std::fflush(stdout);
          _exit(0);
        });
      }
    }
    return false;
  }

 private:
  bool reported_ = false;
};

void installProbe() { QCoreApplication::instance()->installEventFilter(new ShownProbe); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
