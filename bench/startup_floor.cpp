// The floor of the start-up benchmark: the least a Qt Widgets program does to show a
// frameless 600 x 360 window.
#include <QApplication>
#include <QWidget>

int main() {
  static int argc = 1;
  static char name[] = "startup-floor";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  window.setFixedSize(600, 360);
  window.show();
  return QApplication::exec();
}
