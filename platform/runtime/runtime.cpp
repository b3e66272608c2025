#include "platform/runtime/runtime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "platform/runtime/kit_controls.h"
#include "platform/runtime/runtime_qt.h"

namespace {

// Until Qt first paints a window, X shows the window's own background, and Qt makes its
// windows without one: what was on the screen shows through, black on a bare desktop.
// The skin colour goes there as soon as the X window exists, before it is mapped.
void setNativeBackground(QWidget* top) {
#if QT_CONFIG(xcb)
  // Other platforms (offscreen among them) may offer the X11 interface without X windows.
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !top->internalWinId()) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const auto window = static_cast<xcb_window_t>(top->internalWinId());
  auto freed = [](void* reply) { std::free(reply); };
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(freed)> attributes(
      xcb_get_window_attributes_reply(connection,
                                      xcb_get_window_attributes(connection, window), nullptr),
      freed);
  if (!attributes) return;
  const QColor colour = top->palette().color(QPalette::Window);
  std::unique_ptr<xcb_alloc_color_reply_t, decltype(freed)> pixel(
      xcb_alloc_color_reply(
          connection,
          xcb_alloc_color(connection, attributes->colormap, colour.red() * 257,
                          colour.green() * 257, colour.blue() * 257),
          nullptr),
      freed);
  if (!pixel) return;
  const std::uint32_t value = pixel->pixel;
  xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXEL, &value);
  xcb_flush(connection);
#else
  (void)top;
#endif
}

// The top-level widget of a window. A close asked for by the window system goes the
// same way as closeWindow.
class TopWindow : public QWidget {
 public:
  explicit TopWindow(int number) : number_(number) {}
  void allowClose() { closing_ = true; }

 protected:
  bool event(QEvent* event) override {
    // Sent when the native window is made (again), before it is shown.
    if (event->type() == QEvent::WinIdChange) setNativeBackground(this);
    return QWidget::event(event);
  }

  void closeEvent(QCloseEvent* event) override {
    if (closing_) {
      event->accept();
      return;
    }
    event->ignore();
    closeWindow(number_);
  }

 private:
  int number_;
  bool closing_ = false;
};

struct ControlEntry {
  QPointer<QObject> object;
  KitControl* kit = nullptr;
  QWidget* widget = nullptr;  // null for the timer
  PropertyValue tag;
  int cursor = 0;
  std::map<int, EventHandler> handlers;
};

struct WindowRecord {
  QPointer<TopWindow> top;
  std::map<int, ControlEntry> controls;  // control 0 is the window itself
};

// Watches the mouse for the whole application: where the left button went down, and
// the window being dragged by hand where the window system does not move it.
class MouseWatch : public QObject {
 public:
  bool leftDown = false;
  QPoint pressGlobal;
  QPointer<QWidget> dragged;
  QPoint dragOrigin;

  void startDrag(QWidget* window) {
    dragged = window;
    dragOrigin = window->pos();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Each event may pass here twice (window, then widget); every step below gives
    // the same result the second time.
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
          leftDown = true;
          pressGlobal = mouse->globalPosition().toPoint();
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragged) {
          if (mouse->buttons() & Qt::LeftButton) {
            dragged->move(dragOrigin + mouse->globalPosition().toPoint() - pressGlobal);
          } else {
            dragged = nullptr;
          }
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
          if (dragged) dragged->move(dragOrigin + mouse->globalPosition().toPoint() - pressGlobal);
          leftDown = false;
          dragged = nullptr;
        }
        break;
      }
      default:
        break;
    }
    return false;
  }
};

struct RunTime {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<MouseWatch> mouse;
  std::map<int, WindowRecord> windows;
  std::vector<AtExitRoutine> atExit;
  std::function<void(const GbkText&)> urlOpener;
  bool looping = false;
};

RunTime& runTime() {
  // Never destroyed: a run time not stopped by the program ends with the process, not
  // under static destructors that run after Qt's own.
  static RunTime* instance = new RunTime;
  return *instance;
}

// Other threads hand property writes to the UI thread while it is up.
std::mutex uiMutex;
bool uiAlive = false;
std::atomic<std::thread::id> uiThread;

bool onUiThread() { return std::this_thread::get_id() == uiThread.load(); }

ControlEntry* findEntry(ControlRef ref) {
  auto& windows = runTime().windows;
  auto window = windows.find(ref.window);
  if (window == windows.end() || !window->second.top) return nullptr;
  auto control = window->second.controls.find(ref.control);
  if (control == window->second.controls.end() || !control->second.object) return nullptr;
  return &control->second;
}

void dispatchEvent(ControlRef ref, int event, int a, int b) {
  ControlEntry* entry = findEntry(ref);
  if (!entry) return;
  auto handler = entry->handlers.find(event);
  if (handler == entry->handlers.end() || !handler->second) return;
  // A copy: the handler may close the window that holds the binding.
  EventHandler run = handler->second;
  run(a, b);
}

std::map<int, EventHandler> bindingsOf(const std::vector<EventBinding>& events) {
  std::map<int, EventHandler> handlers;
  for (const EventBinding& binding : events) handlers[binding.event] = binding.handler;
  return handlers;
}

QObject* makeControl(const ControlForm& form, QWidget* parent, QObject* timerOwner, EventSink sink,
                     KitControl*& kit, QWidget*& widget) {
  auto asWidget = [&](auto* made) {
    kit = made;
    widget = made;
    return static_cast<QObject*>(made);
  };
  switch (form.kind) {
    case ControlClass::WindowEx:
      return asWidget(new WindowExWidget(form, parent));
    case ControlClass::MinutesboxEx:
      return asWidget(new GroupBoxWidget(form, parent));
    case ControlClass::PictureEx:
      return asWidget(new PictureWidget(form, parent, sink));
    case ControlClass::ButtonEx:
      return asWidget(new ButtonWidget(form, parent, sink));
    case ControlClass::SelectthefolderEx:
      return asWidget(new TabWidget(form, parent));
    case ControlClass::ChoiceboxEx:
      return asWidget(new ChoiceWidget(form, parent, sink));
    case ControlClass::LabelEx:
      return asWidget(new LabelWidget(form, parent, sink));
    case ControlClass::ProgressbarEx:
      return asWidget(new ProgressWidget(form, parent));
    case ControlClass::SuperbuttonEx:
      return asWidget(new SuperButtonWidget(form, parent));
    case ControlClass::Timer: {
      auto* timer = new TimerControl(timerOwner, sink);
      timer->setObjectName(textFromGbk(form.name));
      kit = timer;
      widget = nullptr;
      return timer;
    }
  }
  return nullptr;
}

// WindowEx turns the window into a borderless one in its skin colour and opacity.
void applyWindowSkin(QWidget* top, const ControlForm& form) {
  top->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  QPalette pal = top->palette();
  pal.setColor(QPalette::Window, form.backColour ? toColour(*form.backColour) : QColor(Qt::white));
  top->setPalette(pal);
  top->setAutoFillBackground(true);
  top->setWindowOpacity(std::clamp(form.opacity, 0, 255) / 255.0);
}

void destroyWindow(int number) {
  auto& rt = runTime();
  auto found = rt.windows.find(number);
  if (found == rt.windows.end()) return;
  QPointer<TopWindow> top = found->second.top;
  rt.windows.erase(found);
  if (top) {
    top->allowClose();
    top->close();
    // Deleted at the loop level that asked for it, never under a running handler.
    top->deleteLater();
  }
  if (rt.windows.empty() && rt.looping) QCoreApplication::exit(0);
}

bool readCommon(const ControlEntry& entry, int number, PropertyValue& out) {
  QWidget* w = entry.widget;
  switch (number) {
    case kPropLeft:
      out = w ? w->x() : 0;
      return true;
    case kPropTop:
      out = w ? w->y() : 0;
      return true;
    case kPropWidth:
      out = w ? w->width() : 0;
      return true;
    case kPropHeight:
      out = w ? w->height() : 0;
      return true;
    case kPropTag:
      out = entry.tag;
      return true;
    case kPropVisible:
      out = PropertyValue(w ? !w->isHidden() : false);
      return true;
    case kPropDisabled:
      out = PropertyValue(w ? !w->isEnabled() : false);
      return true;
    case kPropCursor:
      out = entry.cursor;
      return true;
    default:
      return false;
  }
}

bool writeCommon(ControlEntry& entry, int number, const PropertyValue& value) {
  QWidget* w = entry.widget;
  if (number == kPropTag) {
    entry.tag = value;
    return true;
  }
  if (number < kPropLeft || number > kPropCursor) return false;
  if (!value.isInt()) return true;
  const int v = value.toInt();
  switch (number) {
    case kPropLeft:
      if (w) w->move(v, w->y());
      break;
    case kPropTop:
      if (w) w->move(w->x(), v);
      break;
    case kPropWidth:
      if (w) w->resize(std::max(v, 0), w->height());
      break;
    case kPropHeight:
      if (w) w->resize(w->width(), std::max(v, 0));
      break;
    case kPropVisible:
      if (w) w->setVisible(v != 0);
      break;
    case kPropDisabled:
      if (w && !(entry.kit && entry.kit->setDisabled(v != 0))) w->setEnabled(v == 0);
      break;
    case kPropCursor:
      entry.cursor = v;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

QFont resolveFont(const FontSpec& spec) {
  // Windows families by their Chinese names, and the English names they also go by.
  static const std::map<QString, QString> aliases = {
      {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")},
      {QStringLiteral("宋体"), QStringLiteral("SimSun")},
  };
  QString family = textFromGbk(spec.family);
  QStringList candidates;
  if (!family.isEmpty()) {
    candidates << family;
    if (auto alias = aliases.find(family); alias != aliases.end()) candidates << alias->second;
  }
  candidates << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Noto Sans CJK SC");
  QFont font;
  for (const QString& candidate : candidates) {
    if (QFontDatabase::hasFamily(candidate)) {
      font.setFamily(candidate);
      break;
    }
  }
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(spec.pixelSize > 0 ? spec.pixelSize : 12);
  return font;
}

QWidget* controlWidget(ControlRef ref) {
  ControlEntry* entry = findEntry(ref);
  return entry ? entry->widget : nullptr;
}

QObject* controlObject(ControlRef ref) {
  ControlEntry* entry = findEntry(ref);
  return entry ? entry->object.data() : nullptr;
}

namespace {
void processUiEvents() {
  if (runTime().app && onUiThread()) QCoreApplication::processEvents();
}
}  // namespace

void startRunTime() {
  auto& rt = runTime();
  if (rt.app) return;
  // The program takes no command line; Qt gets only a program name.
  static int argc = 1;
  static char name[] = "speed-up";
  static char* argv[] = {name, nullptr};
  rt.app = std::make_unique<QApplication>(argc, argv);
  // Qt puts the program's name in an empty window caption unless a display name is
  // set; an empty (not a null) one leaves the caption empty, and WM_CLASS still names
  // the program.
  QGuiApplication::setApplicationDisplayName(QStringLiteral(""));
  QApplication::setQuitOnLastWindowClosed(false);
  rt.mouse = std::make_unique<MouseWatch>();
  rt.app->installEventFilter(rt.mouse.get());
  uiThread.store(std::this_thread::get_id());
  setProcessEventsHandler(&processUiEvents);
  std::lock_guard lock(uiMutex);
  uiAlive = true;
}

void stopRunTime() {
  auto& rt = runTime();
  if (!rt.app) return;
  {
    std::lock_guard lock(uiMutex);
    uiAlive = false;
  }
  std::vector<int> open;
  for (const auto& [number, record] : rt.windows) open.push_back(number);
  for (int number : open) destroyWindow(number);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rt.app->removeEventFilter(rt.mouse.get());
  rt.mouse.reset();
  rt.app.reset();
  uiThread.store(std::thread::id());
}

int runProgram(int (*startRoutine)()) {
  const int code = startRoutine ? startRoutine() : 0;
  runAtExitRoutines();
  stopRunTime();
  return code;
}

void endProcess(int code) {
  std::fflush(nullptr);
  // Like the end of a process on the original platform: threads still running are
  // ended with it, and nothing of the program is torn down under their feet.
  std::quick_exit(code);
}

bool loadStartWindow(const WindowForm& form) {
  auto& rt = runTime();
  if (!rt.app || !onUiThread() || form.window <= 0 || rt.windows.count(form.window)) return false;

  const int number = form.window;
  WindowRecord& record = rt.windows[number];
  auto* top = new TopWindow(number);
  record.top = top;
  top->setAttribute(Qt::WA_DeleteOnClose, false);
  top->setWindowTitle(textFromGbk(form.caption));
  top->setFont(resolveFont(form.font));
  top->setFixedSize(form.width, form.height);

  ControlEntry& self = record.controls[0];
  self.object = top;
  self.widget = top;
  self.handlers = bindingsOf(form.events);

  for (const ControlForm& control : form.controls) {
    if (control.id <= 0 || record.controls.count(control.id)) continue;
    QWidget* parent = top;
    if (control.parent != 0) {
      auto owner = record.controls.find(control.parent);
      if (owner == record.controls.end() || !owner->second.kit) continue;
      QWidget* holder = owner->second.kit->childParent(control.page);
      if (holder) parent = holder;
    }
    const ControlRef ref{number, control.id};
    EventSink sink = [ref](int event, int a, int b) { dispatchEvent(ref, event, a, b); };
    ControlEntry entry;
    entry.object = makeControl(control, parent, top, sink, entry.kit, entry.widget);
    entry.handlers = bindingsOf(control.events);
    if (control.kind == ControlClass::WindowEx) applyWindowSkin(top, control);
    record.controls[control.id] = std::move(entry);
  }

  dispatchEvent({number, 0}, kEventCreated, 0, 0);
  if (!rt.windows.count(number)) return false;  // closed by its own created event

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    top->move(area.x() + (area.width() - form.width) / 2,
              area.y() + (area.height() - form.height) / 2);
  }
  top->show();
  return true;
}

void runMessageLoop() {
  auto& rt = runTime();
  if (!rt.app || !onUiThread()) return;
  if (!rt.windows.empty()) {
    rt.looping = true;
    QApplication::exec();
    rt.looping = false;
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void registerAtExit(AtExitRoutine routine) {
  auto& list = runTime().atExit;
  if (!routine || std::find(list.begin(), list.end(), routine) != list.end()) return;
  list.push_back(routine);
}

void runAtExitRoutines() {
  // Taken out first: a routine that registers another does not run it now.
  std::vector<AtExitRoutine> list;
  list.swap(runTime().atExit);
  for (AtExitRoutine routine : list) routine();
}

PropertyValue readProperty(ControlRef ref, int number) {
  PropertyValue out;
  if (!onUiThread()) return out;
  ControlEntry* entry = findEntry(ref);
  if (!entry) return out;
  if (entry->kit && entry->kit->readOwn(number, out)) return out;
  readCommon(*entry, number, out);
  return out;
}

void writeProperty(ControlRef ref, int number, const PropertyValue& value) {
  if (!onUiThread()) {
    std::lock_guard lock(uiMutex);
    if (!uiAlive) return;
    // Done by the UI thread; by then the control may be gone, and the write with it.
    QMetaObject::invokeMethod(
        runTime().app.get(), [ref, number, value] { writeProperty(ref, number, value); },
        Qt::QueuedConnection);
    return;
  }
  ControlEntry* entry = findEntry(ref);
  if (!entry) return;
  if (entry->kit && entry->kit->writeOwn(number, value)) return;
  writeCommon(*entry, number, value);
}

void closeWindow(int window) {
  auto& rt = runTime();
  if (!rt.app || !onUiThread() || !rt.windows.count(window)) return;
  QMetaObject::invokeMethod(
      rt.app.get(), [window] { destroyWindow(window); }, Qt::QueuedConnection);
}

std::intptr_t sendWindowMessage(int window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t) {
  auto& rt = runTime();
  if (!rt.app || !onUiThread()) return 0;
  auto found = rt.windows.find(window);
  if (found == rt.windows.end() || !found->second.top) return 0;
  if (message != kWmSysCommand || (wParam & 0xFFF0) != kScMove) return 0;
  // A move follows the mouse only while the left button that asked for it is down.
  if (!rt.mouse || !rt.mouse->leftDown) return 0;
  QWidget* top = found->second.top;
  QWindow* handle = top->windowHandle();
  if (handle && handle->startSystemMove()) return 0;
  rt.mouse->startDrag(top);
  return 0;
}

void openUrl(const GbkText& url) {
  auto& rt = runTime();
  if (rt.urlOpener) {
    rt.urlOpener(url);
    return;
  }
  QDesktopServices::openUrl(QUrl(textFromGbk(url)));
}

void setUrlOpener(std::function<void(const GbkText&)> opener) {
  runTime().urlOpener = std::move(opener);
}

bool startThread(ThreadRoutine routine, std::intptr_t parameter) {
  if (!routine) return false;
  try {
    std::thread(routine, parameter).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

