/*
 * Builds the Qt widgets that stand for form controls. Each constructor takes a ControlForm for its
 * place, font, caption and colours, and most take an EventSink through which they report clicks,
 * left presses or releases, and timer ticks. Properties are read and written by number through
 * readOwn and writeOwn: false means the control does not own that number, while true is returned
 * even when a value of the wrong kind was ignored. childParent names the widget that holds child
 * controls: group boxes, pictures and tab pages hold them, and the base gives null. Captions stay
 * GBK bytes and are converted to Qt text through UTF-8.
 */
#include "platform/runtime/kit_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

#include "platform/codepage/code_page.h"
#include "platform/runtime/runtime_qt.h"

QString textFromGbk(const GbkText& text) { return QString::fromStdString(utf8FromGbk(text)); }

// Rgb carries alpha, so form colours may be translucent.
QColor toColour(const Rgb& rgb) { return QColor(rgb.r, rgb.g, rgb.b, rgb.a); }

namespace {

// First step of every widget constructor here: object name, geometry, and a font only when the
// form names a size or a family. A family without a size keeps the widget's current pixel size.
void placeAndLook(QWidget* widget, const ControlForm& form) {
  widget->setObjectName(textFromGbk(form.name));
  widget->setGeometry(form.left, form.top, form.width, form.height);
  if (form.font.pixelSize > 0 || !form.font.family.empty()) {
    FontSpec spec = form.font;
    if (spec.pixelSize <= 0) spec.pixelSize = widget->font().pixelSize();
    widget->setFont(resolveFont(spec));
  }
}

// Maps a horizontal alignment onto Qt flags, vertically centred or top-aligned; e.g. Right with
// vCentre gives AlignRight | AlignVCenter. A value outside the three cases keeps only the vertical
// flag.
Qt::Alignment alignmentOf(HAlign align, bool vCentre) {
  Qt::Alignment flags = vCentre ? Qt::AlignVCenter : Qt::AlignTop;
  switch (align) {
    case HAlign::Left:
      return flags | Qt::AlignLeft;
    case HAlign::Centre:
      return flags | Qt::AlignHCenter;
    case HAlign::Right:
      return flags | Qt::AlignRight;
  }
  return flags;
}

// Every writeOwn that takes a number checks this first; values of other kinds are accepted but
// change nothing.
bool readsAsInt(const PropertyValue& value) { return value.isInt(); }

}  // namespace

// The base owns no property numbers and holds no children; subclasses override per number.
bool KitControl::readOwn(int, PropertyValue&) const { return false; }
bool KitControl::writeOwn(int, const PropertyValue&) { return false; }
QWidget* KitControl::childParent(int) { return nullptr; }

// WindowEx: its work is done on the top-level window by the run time; it stays hidden.
WindowExWidget::WindowExWidget(const ControlForm& form, QWidget* parent) : QWidget(parent) {
  placeAndLook(this, form);
  // Besides being hidden it ignores the mouse, so it never takes input.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

GroupBoxWidget::GroupBoxWidget(const ControlForm& form, QWidget* parent)
    : QWidget(parent),
      caption_(textFromGbk(form.caption)),
      back_(form.backColour ? toColour(*form.backColour) : QColor(Qt::white)) {
  // The background defaults to white when the form names none.
  placeAndLook(this, form);
}

// Children go inside the group box whatever page number is asked.
QWidget* GroupBoxWidget::childParent(int) { return this; }

void GroupBoxWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The whole rectangle is filled, then the caption drawn 8 pixels in from each side and 2 down;
  // no frame is drawn.
  painter.fillRect(rect(), back_);
  if (!caption_.isEmpty()) {
    painter.drawText(rect().adjusted(8, 2, -8, 0), Qt::AlignLeft | Qt::AlignTop, caption_);
  }
}

PictureWidget::PictureWidget(const ControlForm& form, QWidget* parent, EventSink sink)
    : QWidget(parent), sink_(std::move(sink)) {
  placeAndLook(this, form);
  // Bytes that do not decode leave picture_ null, and paintEvent then draws nothing.
  picture_.loadFromData(form.picture.data(), static_cast<uint>(form.picture.size()));
}

QWidget* PictureWidget::childParent(int) { return this; }

void PictureWidget::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The picture is stretched to the full rectangle, aspect ratio not kept.
  painter.drawPixmap(rect(), picture_);
}

void PictureWidget::mousePressEvent(QMouseEvent* event) {
  // Only the left button is reported, with the press point in widget coordinates; other buttons
  // get QWidget's default handling.
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  const QPoint at = event->position().toPoint();
  sink_(kEventLeftDown, at.x(), at.y());
}

ButtonWidget::ButtonWidget(const ControlForm& form, QWidget* parent, EventSink sink)
    : QAbstractButton(parent),
      look_(form.button),
      text_(form.textColour ? toColour(*form.textColour) : QColor(Qt::black)) {
  placeAndLook(this, form);
  setText(textFromGbk(form.caption));
  setAttribute(Qt::WA_Hover);
  // NoFocus keeps a click from moving keyboard focus onto the button.
  setFocusPolicy(Qt::NoFocus);
  setEnabled(!form.disabled);
  // clicked fires on a release over the pressed button and is reported without coordinates.
  connect(this, &QAbstractButton::clicked, this,
          [sink = std::move(sink)] { sink(kEventClicked, 0, 0); });
}

bool ButtonWidget::readOwn(int number, PropertyValue& out) const {
  if (number != kButtonDisabled) return false;
  // Reads as the inverse of Qt's enabled state.
  out = PropertyValue(!isEnabled());
  return true;
}

bool ButtonWidget::writeOwn(int number, const PropertyValue& value) {
  if (number != kButtonDisabled) return false;
  // Any non-zero integer disables the button.
  if (readsAsInt(value)) setDisabled(value.toInt() != 0);
  return true;
}

bool ButtonWidget::setDisabled(bool disabled) {
  setEnabled(!disabled);
  update();
  return true;
}

// Disabled: an optional frame and text colour, no fill. Enabled: the pressed fill while held down,
// else the hover fill while down or under the mouse, else the normal fill; a missing colour falls
// back to the next, and with none nothing is filled.
void ButtonWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor ink = text_;
  if (!isEnabled()) {
    if (look_.disabledFrame) {
      painter.setPen(QPen(toColour(*look_.disabledFrame), 1));
      painter.setBrush(Qt::NoBrush);
      // The half-pixel inset keeps the 1-pixel pen on whole pixels inside the edge.
      painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (look_.disabledText) ink = toColour(*look_.disabledText);
  } else {
    std::optional<Rgb> fill = look_.normalFill;
    if (isDown() && look_.pressedFill) {
      fill = look_.pressedFill;
    } else if ((isDown() || underMouse()) && look_.hoverFill) {
      fill = look_.hoverFill;
    }
    if (fill) painter.fillRect(rect(), toColour(*fill));
  }
  if (look_.crossGlyph) {
    // Two diagonals spanning 36% of the shorter side, centred; e.g. a 40x25 button gives 0.36 × 25
    // = 9 pixels.
    const qreal side = std::min(width(), height()) * 0.36;
    const QPointF c = QRectF(rect()).center();
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(c + QPointF(-side / 2, -side / 2), c + QPointF(side / 2, side / 2));
    painter.drawLine(c + QPointF(side / 2, -side / 2), c + QPointF(-side / 2, side / 2));
  }
  if (!text().isEmpty()) {
    // The caption goes over the fill and cross, centred, in the same ink as the cross.
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, this->text());
  }
}

ChoiceWidget::ChoiceWidget(const ControlForm& form, QWidget* parent, EventSink sink)
    : QCheckBox(parent) {
  placeAndLook(this, form);
  setText(textFromGbk(form.caption));
  setFocusPolicy(Qt::NoFocus);
  // Box text takes the form's text colour through the palette, black by default.
  QPalette pal = palette();
  const QColor text = form.textColour ? toColour(*form.textColour) : QColor(Qt::black);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::ButtonText, text);
  setPalette(pal);
  // clicked comes after the box has toggled, on a release over it.
  connect(this, &QCheckBox::clicked, this, [sink = std::move(sink)] { sink(kEventClicked, 0, 0); });
}

bool ChoiceWidget::readOwn(int number, PropertyValue& out) const {
  if (number != kChoiceTicked) return false;
  out = PropertyValue(isChecked());
  return true;
}

bool ChoiceWidget::writeOwn(int number, const PropertyValue& value) {
  if (number != kChoiceTicked) return false;
  // setChecked from code does not emit clicked, so writing this property raises no click event.
  if (readsAsInt(value)) setChecked(value.toInt() != 0);
  return true;
}

LabelWidget::LabelWidget(const ControlForm& form, QWidget* parent, EventSink sink)
    : QWidget(parent),
      caption_(form.caption),
      text_(form.textColour ? toColour(*form.textColour) : QColor(Qt::black)),
      link_(form.link),
      glow_(form.glow),
      align_(form.align),
      vCentre_(form.vCentre),
      wordWrap_(form.wordWrap),
      sink_(std::move(sink)) {
  placeAndLook(this, form);
  setAttribute(Qt::WA_Hover);
  // Hover tracking lets underMouse follow the pointer for the link colours.
  if (link_) setCursor(Qt::PointingHandCursor);
  // The caption is painted rather than held by a child, so assistive tools get it through the
  // accessible name.
  setAccessibleName(textFromGbk(caption_));
}

bool LabelWidget::readOwn(int number, PropertyValue& out) const {
  if (number != kLabelCaption) return false;
  out = PropertyValue(caption_);
  return true;
}

bool LabelWidget::writeOwn(int number, const PropertyValue& value) {
  if (number != kLabelCaption) return false;
  // Non-text values are ignored; the accessible name follows every caption change.
  if (value.isText()) {
    caption_ = value.toText();
    setAccessibleName(textFromGbk(caption_));
    update();
  }
  return true;
}

// Link colours go pressed, then under the mouse, then normal; pressed wins even after the pointer
// leaves. Without link settings the plain text colour holds in every state.
QColor LabelWidget::currentColour() const {
  if (!link_) return text_;
  if (pressed_) return toColour(link_->pressed);
  if (underMouse()) return toColour(link_->hover);
  return toColour(link_->normal);
}

void LabelWidget::paintEvent(QPaintEvent*) {
  // An empty caption draws nothing, glow included.
  if (caption_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QString text = textFromGbk(caption_);
  int flags = static_cast<int>(alignmentOf(align_, vCentre_));
  if (wordWrap_) flags |= Qt::TextWordWrap;
  const QRect box = rect();
  // The glow is the caption drawn eight times, shifted one pixel in each direction, with the
  // caption then drawn over it in the current colour.
  if (glow_) {
    painter.setPen(toColour(*glow_));
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (dx != 0 || dy != 0) painter.drawText(box.translated(dx, dy), flags, text);
      }
    }
  }
  painter.setPen(currentColour());
  painter.drawText(box, flags, text);
}

void LabelWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  // A press only marks the label pressed, for the pressed link colour; the event goes out on
  // release.
  pressed_ = true;
  update();
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  // kEventLeftUp goes out only when the press began on this label and the release falls inside it;
  // releasing outside cancels it, though pressed_ is cleared either way.
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  const QPoint at = event->position().toPoint();
  if (wasPressed && rect().contains(at)) sink_(kEventLeftUp, at.x(), at.y());
}

// In link mode the caption colour follows the mouse.
void LabelWidget::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  update();
}

void LabelWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Repaints so the link colour returns to normal.
  update();
}

ProgressWidget::ProgressWidget(const ControlForm& form, QWidget* parent)
    : QWidget(parent),
      maximum_(std::max(form.maximum, 0)),
      fill_(form.fillColour ? toColour(*form.fillColour) : QColor(15, 174, 220)) {
  // A negative form maximum is taken as zero, and then no fill is drawn.
  placeAndLook(this, form);
}

bool ProgressWidget::readOwn(int number, PropertyValue& out) const {
  if (number != kProgressPosition) return false;
  out = PropertyValue(position_);
  return true;
}

bool ProgressWidget::writeOwn(int number, const PropertyValue& value) {
  if (number != kProgressPosition) return false;
  if (readsAsInt(value)) {
    // Clamped into 0..maximum_; e.g. 150 with maximum 100 stores 100.
    position_ = std::clamp(value.toInt(), 0, maximum_);
    update();
  }
  return true;
}

void ProgressWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Shrunk by one on the right and bottom so the outline stays inside the widget.
  const QRect track = rect().adjusted(0, 0, -1, -1);
  painter.setPen(QColor(205, 210, 216));
  painter.setBrush(QColor(244, 246, 248));
  painter.drawRect(track);
  if (maximum_ > 0 && position_ > 0) {
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // Proportional width: a 102-pixel widget has an inner width of 100, and position 30 of 60
    // fills 50 pixels. The long long product keeps width times position from overflowing int.
    const int filled =
        static_cast<int>(static_cast<long long>(inner.width()) * position_ / maximum_);
    painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), fill_);
  }
}

SuperButtonWidget::SuperButtonWidget(const ControlForm& form, QWidget* parent)
    : QWidget(parent),
      caption_(form.caption),
      text_(form.textColour ? toColour(*form.textColour) : QColor(Qt::black)),
      iconBox_(form.iconBox),
      iconGap_(form.iconGap) {
  placeAndLook(this, form);
  // Runs after placeAndLook because the caption limit depends on the widget's size and font.
  setCaption(form.caption);
}

// A bound on characters that can show: at least one pixel per character across the text width,
// times the lines that fit plus one. E.g. width 100, icon box 16, gap 4, height 20, line spacing
// 16: 80 × 2 = 160 characters.
int SuperButtonWidget::captionLimit() const {
  const int textWidth = std::max(1, width() - iconBox_ - iconGap_);
  const int lines = height() / std::max(1, fontMetrics().lineSpacing()) + 1;
  return textWidth * lines;
}

void SuperButtonWidget::setCaption(std::string_view caption) {
  // A reply may make the caption megabytes long; laying that out on every paint, or even
  // copying it, would stall the window. Cut between characters, two-byte ones whole.
  const auto limit = static_cast<std::size_t>(captionLimit());
  std::size_t end = 0;
  for (std::size_t characters = 0; end < caption.size() && characters < limit; ++characters)
    end += static_cast<unsigned char>(caption[end]) >= 0x81 && end + 1 < caption.size() ? 2 : 1;
  caption_.assign(caption.substr(0, end));
  shown_ = textFromGbk(caption_);
  // The caption is painted, not a child's text: tell assistive tools what it says.
  setAccessibleName(shown_);
}

bool SuperButtonWidget::readOwn(int number, PropertyValue& out) const {
  if (number == kSuperCaption) {
    out = PropertyValue(caption_);
    return true;
  }
  if (number == kSuperIcon) {
    out = PropertyValue(iconBytes_);
    return true;
  }
  return false;
}

bool SuperButtonWidget::writeOwn(int number, const PropertyValue& value) {
  if (number == kSuperCaption) {
    if (value.isText()) {
      setCaption(value.textView());
      update();
    }
    return true;
  }
  if (number == kSuperIcon) {
    // An empty value clears the icon; text values are ignored.
    if (value.isBytes() || value.isEmpty()) {
      iconBytes_ = value.toBytes();
      // Bytes that are no picture show no icon.
      icon_ = iconBytes_.empty()
                  ? QImage()
                  : QImage::fromData(iconBytes_.data(), static_cast<int>(iconBytes_.size()));
      update();
    }
    return true;
  }
  return false;
}

void SuperButtonWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  // The icon box sits at the very left edge, the caption a fixed gap after it, whether
  // or not there is an icon: the layout places both by these numbers alone.
  const QRect iconRect(0, (height() - iconBox_) / 2, iconBox_, iconBox_);
  if (!icon_.isNull()) painter.drawImage(iconRect, icon_);
  if (caption_.empty()) return;
  const int textLeft = iconBox_ + iconGap_;
  const QRect textRect(textLeft, 0, std::max(0, width() - textLeft), height());
  // A disabled button's caption is drawn in a fixed grey.
  painter.setPen(isEnabled() ? text_ : QColor(160, 160, 160));
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown_);
}

TabWidget::TabWidget(const ControlForm& form, QWidget* parent)
    : QWidget(parent), strip_(new QTabBar(this)), pages_(new QStackedWidget(this)) {
  placeAndLook(this, form);
  const QColor back = form.backColour ? toColour(*form.backColour) : QColor(Qt::white);
  // One page per form title, each filled with the form's background colour (white by default);
  // tabs and stacked pages share indices.
  for (const GbkText& title : form.pageTitles) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, back);
    page->setPalette(pal);
    pages_->addWidget(page);
    strip_->addTab(textFromGbk(title));
  }
  strip_->setFocusPolicy(Qt::NoFocus);
  // Choosing a tab shows the stacked page of the same index.
  connect(strip_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  layoutParts();
}

bool TabWidget::readOwn(int number, PropertyValue& out) const {
  if (number == kTabPage) {
    // Pages are numbered from 1 outside: Qt index 0 reads as page 1, and no pages at all reads as
    // 0.
    out = PropertyValue(pages_->currentIndex() + 1);
    return true;
  }
  if (number == kTabStripPlacement) {
    out = PropertyValue(placement_);
    return true;
  }
  return false;
}

bool TabWidget::writeOwn(int number, const PropertyValue& value) {
  if (number == kTabPage) {
    const int page = value.toInt();
    // Out-of-range pages and non-integers are ignored; the stack is set directly as well as
    // through the strip's signal.
    if (readsAsInt(value) && page >= 1 && page <= pages_->count()) {
      strip_->setCurrentIndex(page - 1);
      pages_->setCurrentIndex(page - 1);
    }
    return true;
  }
  if (number == kTabStripPlacement) {
    const int placement = value.toInt();
    // Only the two placements in use are known: the strip at the top and none.
    if (readsAsInt(value) && (placement == kTabStripTop || placement == kTabStripNone)) {
      placement_ = placement;
      layoutParts();
    }
    return true;
  }
  return false;
}

QWidget* TabWidget::childParent(int page) {
  // A valid page number puts children on that page; any other number, 0 included, puts them on the
  // tab widget itself.
  if (page >= 1 && page <= pages_->count()) return pages_->widget(page - 1);
  return this;
}

// Relays out on every resize so the strip and pages follow the new size.
void TabWidget::resizeEvent(QResizeEvent*) { layoutParts(); }

void TabWidget::layoutParts() {
  // With no strip the pages take the whole widget; otherwise the strip takes its preferred height
  // at the top and the pages the rest, never a negative height.
  if (placement_ == kTabStripNone) {
    strip_->hide();
    pages_->setGeometry(rect());
    return;
  }
  const int stripHeight = strip_->sizeHint().height();
  strip_->setGeometry(0, 0, width(), stripHeight);
  strip_->show();
  pages_->setGeometry(0, stripHeight, width(), std::max(0, height() - stripHeight));
}

TimerControl::TimerControl(QObject* parent, EventSink sink)
    : QObject(parent), timer_(new QTimer(this)) {
  // PreciseTimer asks Qt to keep the period to the millisecond.
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, [sink = std::move(sink)] { sink(kEventTick, 0, 0); });
}

bool TimerControl::readOwn(int number, PropertyValue& out) const {
  if (number != kTimerPeriod) return false;
  out = PropertyValue(period_);
  return true;
}

bool TimerControl::writeOwn(int number, const PropertyValue& value) {
  if (number != kTimerPeriod) return false;
  // A positive integer (re)starts the timer at that period; zero or less stops it and stores 0;
  // e.g. writing 500 ticks every 500 ms, and writing -1 reads back as 0.
  if (!readsAsInt(value)) return true;
  if (value.toInt() > 0) {
    period_ = value.toInt();
    timer_->start(period_);
  } else {
    period_ = 0;
    timer_->stop();
  }
  return true;
}
