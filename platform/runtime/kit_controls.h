// The kit's controls as Qt widgets (and the timer as a Qt object). Each knows its own
// property numbers; the run time handles the common ones and the events' delivery.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "platform/runtime/property_value.h"
#include "platform/runtime/window_form.h"

class QTabBar;
class QStackedWidget;
class QTimer;

// How a control raises an event: (event number, two integer arguments).
using EventSink = std::function<void(int, int, int)>;

class KitControl {
 public:
  virtual ~KitControl() = default;
  // The class's own properties, from 8 up; false when the number is not one of them.
  virtual bool readOwn(int number, PropertyValue& out) const;
  virtual bool writeOwn(int number, const PropertyValue& value);
  // The widget that holds children placed on `page` (0: none); null when the control
  // holds no children.
  virtual QWidget* childParent(int page);
  // Whether common property 6 (disabled) is handled by the class itself.
  virtual bool setDisabled(bool) { return false; }
};

QString textFromGbk(const GbkText& text);
QColor toColour(const Rgb& rgb);

class WindowExWidget : public QWidget, public KitControl {
 public:
  WindowExWidget(const ControlForm& form, QWidget* parent);
};

class GroupBoxWidget : public QWidget, public KitControl {
 public:
  GroupBoxWidget(const ControlForm& form, QWidget* parent);
  QWidget* childParent(int page) override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString caption_;
  QColor back_;
};

class PictureWidget : public QWidget, public KitControl {
 public:
  PictureWidget(const ControlForm& form, QWidget* parent, EventSink sink);
  QWidget* childParent(int page) override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPixmap picture_;
  EventSink sink_;
};

class ButtonWidget : public QAbstractButton, public KitControl {
 public:
  ButtonWidget(const ControlForm& form, QWidget* parent, EventSink sink);
  bool readOwn(int number, PropertyValue& out) const override;
  bool writeOwn(int number, const PropertyValue& value) override;
  bool setDisabled(bool disabled) override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ButtonLook look_;
  QColor text_;
};

class ChoiceWidget : public QCheckBox, public KitControl {
 public:
  ChoiceWidget(const ControlForm& form, QWidget* parent, EventSink sink);
  bool readOwn(int number, PropertyValue& out) const override;
  bool writeOwn(int number, const PropertyValue& value) override;
};

class LabelWidget : public QWidget, public KitControl {
 public:
  LabelWidget(const ControlForm& form, QWidget* parent, EventSink sink);
  bool readOwn(int number, PropertyValue& out) const override;
  bool writeOwn(int number, const PropertyValue& value) override;
  // The caption colour the label draws now (it follows the mouse in link mode).
  QColor currentColour() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  GbkText caption_;
  QColor text_;
  std::optional<LinkLook> link_;
  std::optional<Rgb> glow_;
  HAlign align_;
  bool vCentre_;
  bool wordWrap_;
  bool pressed_ = false;
  EventSink sink_;
};

class ProgressWidget : public QWidget, public KitControl {
 public:
  ProgressWidget(const ControlForm& form, QWidget* parent);
  bool readOwn(int number, PropertyValue& out) const override;
  bool writeOwn(int number, const PropertyValue& value) override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int position_ = 0;
  int maximum_;
  QColor fill_;
};

class SuperButtonWidget : public QWidget, public KitControl {
 public:
  SuperButtonWidget(const ControlForm& form, QWidget* parent);
  bool readOwn(int number, PropertyValue& out) const override;
  bool writeOwn(int number, const PropertyValue& value) override;
  // The most characters the text area can ever show: one per pixel across, times the
  // lines that fit. A longer caption is cut there, so one of any length costs the window
  // no more than a short one.
  int captionLimit() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void setCaption(std::string_view caption);

  GbkText caption_;
  QString shown_;
  ByteArray iconBytes_;
  QImage icon_;
  QColor text_;
  int iconBox_;
  int iconGap_;
};

class TabWidget : public QWidget, public KitControl {
 public:
  TabWidget(const ControlForm& form, QWidget* parent);
  bool readOwn(int number, PropertyValue& out) const override;
  bool writeOwn(int number, const PropertyValue& value) override;
  QWidget* childParent(int page) override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void layoutParts();

  QTabBar* strip_;
  QStackedWidget* pages_;
  int placement_ = 0;  // kTabStripTop
};

class TimerControl : public QObject, public KitControl {
 public:
  TimerControl(QObject* parent, EventSink sink);
  bool readOwn(int number, PropertyValue& out) const override;
  bool writeOwn(int number, const PropertyValue& value) override;

 private:
  QTimer* timer_;
  int period_ = 0;
};
