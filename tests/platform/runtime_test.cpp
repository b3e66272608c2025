// The window run time on Qt's offscreen platform: properties by number, events by
// (control, event number), the timer unit, closing, the at-exit list, threads, the drag.
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/runtime/runtime_qt.h"

namespace {

// Drives the window run time through its public calls on Qt's offscreen platform, using one window
// numbered kWin that every control reference points into. The fixture starts the run time, loads
// the form that testForm builds, and waits for the top window to be exposed; it stops the run time
// after each test. Handlers made by record append (control, event, a, b) to the shared `seen`
// list, and tests compare that list with what the input they sent should raise. Properties are
// written and read back by number. Widgets reached through controlWidget receive simulated mouse
// input or have their geometry and pixels checked; other tests run their own loop, at-exit list or
// worker threads.
constexpr int kWin = 7;
// Control ids start at Skin = 1 and count up by one to Link = 11. ref(0) addresses the window
// itself, which is how the tests reach the top-level widget.
enum Id : int { Skin = 1, Box, Picture, Button, Tabs, Choice, Label, Bar, Super, Clock, Link };

ControlRef ref(int id) { return {kWin, id}; }

// Every event seen, as (control, event, a, b).
struct Seen {
  // a and b are the two integers the run time hands a handler; the picture and link tests check
  // them as the mouse position in the control.
  int control, event, a, b;
  bool operator==(const Seen&) const = default;
};
// SetUp clears this list, so each test compares only the events it caused itself.
std::vector<Seen> seen;

// control and event are captured by value, so the handler still records the right pair after this
// call returns.
EventBinding record(int control, int event) {
  return {event, [control, event](int a, int b) { seen.push_back({control, event, a, b}); }};
}

// left and top are relative to the parent. Choice at (10, 10) inside Tabs at (0, 80), inside Box
// at (0, 0), lands at (10, 90) in the window once the tab strip is hidden.
ControlForm make(int id, ControlClass kind, int parent, int page, int l, int t, int w, int h) {
  ControlForm f;
  f.id = id;
  f.kind = kind;
  f.parent = parent;
  f.page = page;
  f.left = l;
  f.top = t;
  f.width = w;
  f.height = h;
  return f;
}

// Encodes an opaque red side×side square as PNG. The bytes serve as picture data and as an icon,
// and the tests expect to read them back unchanged.
ByteArray pngBytes(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return ByteArray(data.begin(), data.end());
}

// Tabs has three pages: Choice is on page 1, Label and Bar on page 2, Super on page 3. Switching
// pages should therefore show and hide these controls. Button starts disabled, and Link sits
// directly on the window.
WindowForm testForm() {
  WindowForm form;
  form.window = kWin;
  form.width = 300;
  form.height = 200;
  ControlForm skin = make(Skin, ControlClass::WindowEx, 0, 0, 0, 0, 48, 48);
  skin.backColour = Rgb{255, 255, 255};
  ControlForm box = make(Box, ControlClass::MinutesboxEx, 0, 0, 0, 0, 300, 220);
  ControlForm picture = make(Picture, ControlClass::PictureEx, Box, 0, 0, 0, 300, 80);
  picture.picture = pngBytes(8);
  picture.events = {record(Picture, kEventLeftDown)};
  ControlForm button = make(Button, ControlClass::ButtonEx, Box, 0, 270, 0, 30, 30);
  button.events = {record(Button, kEventClicked)};
  button.disabled = true;
  ControlForm tabs = make(Tabs, ControlClass::SelectthefolderEx, Box, 0, 0, 80, 300, 140);
  // Three titles make 1 to 3 the valid pages, so PropertiesByNumber expects a write of 4 to be
  // ignored.
  tabs.pageTitles = TextArray(3, "1");
  ControlForm choice = make(Choice, ControlClass::ChoiceboxEx, Tabs, 1, 10, 10, 120, 26);
  choice.caption = gbkFromUtf8("同意");
  choice.events = {
      {kEventClicked, [](int a, int b) {
         // The box has toggled before its event: the handler sees the new state.
         seen.push_back({Choice, readProperty(ref(Choice), kChoiceTicked).toInt(), a, b});
       }}};
  ControlForm label = make(Label, ControlClass::LabelEx, Tabs, 2, 10, 10, 80, 24);
  ControlForm bar = make(Bar, ControlClass::ProgressbarEx, Tabs, 2, 10, 40, 200, 16);
  bar.maximum = 100;
  ControlForm super = make(Super, ControlClass::SuperbuttonEx, Tabs, 3, 10, 10, 200, 60);
  // No period is given, and InitialStateFollowsTheForm reads 0, so the timer ticks only after a
  // test writes a positive period.
  ControlForm clock = make(Clock, ControlClass::Timer, Tabs, 0, 0, 0, 0, 0);
  clock.events = {record(Clock, kEventTick)};
  ControlForm link = make(Link, ControlClass::LabelEx, 0, 0, 200, 50, 60, 22);
  link.caption = gbkFromUtf8("链接");
  link.link = LinkLook{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  link.events = {record(Link, kEventLeftUp)};
  // Each parent comes before the controls placed in it: Box before Picture, Button and Tabs, and
  // Tabs before the page controls.
  form.controls = {skin, box, picture, button, tabs, choice, label, bar, super, clock, link};
  return form;
}

// Lets the loop run until `done` holds; ctest's time-out guards against a hang.
template <typename F>
void spinUntil(F done) {
  while (!done()) QTest::qWait(2);
}

class RunTimeTest : public ::testing::Test {
 protected:
  // seen is cleared before the run time starts, so no event from a previous test can be counted in
  // this one.
  void SetUp() override {
    seen.clear();
    startRunTime();
  }
  void TearDown() override {
    // OpenUrlGoesToTheBrowser installs an opener that captures a local vector by reference.
    // Resetting the opener here keeps it from outliving that vector.
    setUrlOpener({});
    stopRunTime();
  }
  // Waiting for exposure settles visibility and geometry before tests send mouse input or map
  // points.
  void load(const WindowForm& form = testForm()) {
    ASSERT_TRUE(loadStartWindow(form));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controlWidget(ref(0))));
  }
};

// written goes to writeProperty, and expected is what readProperty must return right afterwards.
struct PropertyCase {
  const char* what;
  int control, number;
  PropertyValue written, expected;
};

TEST_F(RunTimeTest, PropertiesByNumber) {
  const ByteArray icon = pngBytes(50);
  const GbkText chinese = gbkFromUtf8("提速成功");
  // All cases run in order on one loaded window, so an ignored write reads back the previous
  // case's value. For example, "page 0 is ignored" expects 2 because the case before set page 2.
  // Writing 7 to kButtonDisabled reads back 1. Bar positions are clamped to 0..100, its maximum,
  // so 150 reads 100 and -5 reads 0. The text write then leaves that 0 in place. An unknown
  // property or control reads as an empty PropertyValue.
  const PropertyCase cases[] = {
      {"page 2", Tabs, kTabPage, 2, 2},
      {"page 0 is ignored", Tabs, kTabPage, 0, 2},
      {"page beyond the count is ignored", Tabs, kTabPage, 4, 2},
      {"last page", Tabs, kTabPage, 3, 3},
      {"no strip", Tabs, kTabStripPlacement, kTabStripNone, kTabStripNone},
      {"unknown placement is ignored", Tabs, kTabStripPlacement, 5, kTabStripNone},
      {"tab control left of the window", Tabs, kPropLeft, -50, -50},
      {"tab control beyond the right edge", Tabs, kPropLeft, 600, 600},
      {"period", Clock, kTimerPeriod, 1000, 1000},
      {"stop", Clock, kTimerPeriod, 0, 0},
      {"negative period stops", Clock, kTimerPeriod, -3, 0},
      {"ticked", Choice, kChoiceTicked, 1, 1},
      {"unticked", Choice, kChoiceTicked, 0, 0},
      {"button enabled", Button, kButtonDisabled, 0, 0},
      {"button disabled, stored as 1", Button, kButtonDisabled, 7, 1},
      {"position", Bar, kProgressPosition, 45, 45},
      {"position above the maximum", Bar, kProgressPosition, 150, 100},
      {"position below zero", Bar, kProgressPosition, -5, 0},
      {"text position is ignored", Bar, kProgressPosition, GbkText("7"), 0},
      {"label caption", Label, kLabelCaption, GbkText("5%"), GbkText("5%")},
      {"result caption", Super, kSuperCaption, chinese, chinese},
      {"result icon", Super, kSuperIcon, icon, icon},
      {"no icon", Super, kSuperIcon, ByteArray(), ByteArray()},
      {"bytes that are no picture are kept", Super, kSuperIcon, ByteArray{1, 2, 3},
       ByteArray{1, 2, 3}},
      {"width", Label, kPropWidth, 90, 90},
      {"tag", Label, kPropTag, GbkText("t"), GbkText("t")},
      {"hidden", Label, kPropVisible, 0, 0},
      {"disabled", Choice, kPropDisabled, 1, 1},
      {"cursor", Label, kPropCursor, 2, 2},
      {"no such property", Label, 42, 1, PropertyValue()},
      {"no such control", 99, kPropLeft, 1, PropertyValue()},
  };
  load();
  for (const PropertyCase& c : cases) {
    writeProperty(ref(c.control), c.number, c.written);
    // Streaming c.what labels a failing expectation with the case that broke.
    EXPECT_EQ(readProperty(ref(c.control), c.number), c.expected) << c.what;
  }
}

TEST_F(RunTimeTest, InitialStateFollowsTheForm) {
  load();
  EXPECT_EQ(readProperty(ref(Tabs), kTabPage), PropertyValue(1));
  EXPECT_EQ(readProperty(ref(Tabs), kTabStripPlacement), PropertyValue(kTabStripTop));
  // The form's disabled flag reads back as 1, the same value kButtonDisabled stores for any
  // nonzero write.
  EXPECT_EQ(readProperty(ref(Button), kButtonDisabled), PropertyValue(1));
  EXPECT_EQ(readProperty(ref(Choice), kChoiceTicked), PropertyValue(0));
  EXPECT_EQ(readProperty(ref(Bar), kProgressPosition), PropertyValue(0));
  EXPECT_EQ(readProperty(ref(Clock), kTimerPeriod), PropertyValue(0));
  EXPECT_EQ(readProperty(ref(Super), kSuperCaption), PropertyValue(GbkText()));
  EXPECT_EQ(readProperty(ref(Super), kSuperIcon), PropertyValue(ByteArray()));
  EXPECT_EQ(readProperty(ref(Link), kLabelCaption), PropertyValue(gbkFromUtf8("链接")));
  // GBK captions reach the widgets as text.
  auto* box = qobject_cast<QCheckBox*>(controlWidget(ref(Choice)));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("同意"));
}

TEST_F(RunTimeTest, WindowIsFramelessCentredAndSkinned) {
  load();
  QWidget* top = controlWidget(ref(0));
  EXPECT_TRUE(top->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(top->size(), QSize(300, 200));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The window is centred in the primary screen's available area, not in its full geometry.
  EXPECT_EQ(top->geometry().center(), area.center());
  // The Skin control lies on the window yet is not shown, even though the form gives it a
  // background colour.
  EXPECT_FALSE(controlWidget(ref(Skin))->isVisible());
}

// The columns of `image` that hold anything but the colour of its top right corner.
std::vector<int> inkedColumns(const QImage& image) {
  // The top-right pixel stands for the background. Each column is recorded once, at its first
  // differing pixel, so the result is ascending; if only x = 52..60 hold ink, front() is 52.
  const QRgb blank = image.pixel(image.width() - 1, 0);
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) != blank) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

// The icon box at the button's left edge, vertically centred; the caption a gap after
// it, with or without an icon.
TEST_F(RunTimeTest, ResultButtonPlacesIconBoxAndCaptionByTheLayout) {
  WindowForm form = testForm();
  for (ControlForm& c : form.controls) {
    // Only the result button gets a font, at size 20, which pins the caption metrics the column
    // checks below rely on.
    if (c.id == Super) c.font = {"", 20};
  }
  load(form);
  writeProperty(ref(Tabs), kTabPage, 3);
  QWidget* button = controlWidget(ref(Super));
  ASSERT_EQ(button->size(), QSize(200, 60));
  // The 32-pixel icon box is centred in the 60-pixel button: (60 - 32) / 2 = 14.
  const int boxTop = (60 - 32) / 2;
  writeProperty(ref(Super), kSuperCaption, gbkFromUtf8("提速"));

  const QImage plain = button->grab().toImage();
  std::vector<int> ink = inkedColumns(plain);
  ASSERT_FALSE(ink.empty());
  // Without an icon the caption still starts between columns 52 and 55, right of where the
  // 32-pixel box would be.
  EXPECT_GE(ink.front(), 52) << "the caption keeps its place without an icon";
  EXPECT_LE(ink.front(), 55);

  writeProperty(ref(Super), kSuperIcon, pngBytes(50));  // an opaque red square
  const QImage image = button->grab().toImage();
  auto red = [&](int x, int y) { return image.pixelColor(x, y) == QColor(Qt::red); };
  // The 50-pixel icon must fill exactly the 32×32 box. Its corners (0,14), (31,14), (0,45) and
  // (31,45) must be red, while (32,30), (16,13) and (16,46), just outside the box, must not be.
  for (const QPoint corner : {QPoint(0, boxTop), QPoint(31, boxTop), QPoint(0, boxTop + 31),
                              QPoint(31, boxTop + 31)}) {
    EXPECT_TRUE(red(corner.x(), corner.y())) << corner.x() << "," << corner.y();
  }
  EXPECT_FALSE(red(32, boxTop + 16));
  EXPECT_FALSE(red(16, boxTop - 1));
  EXPECT_FALSE(red(16, boxTop + 32));
  // Cropping off the first 32 columns drops the red icon from the ink search. Adding 32 back
  // converts the result to button columns for the comparison.
  ink = inkedColumns(image.copy(32, 0, 200 - 32, 60));
  ASSERT_FALSE(ink.empty());
  EXPECT_EQ(ink.front() + 32, inkedColumns(plain).front()) << "the same place as without";
}

// A caption of megabytes (a hostile reply's code) is cut to what the button's text area
// can show: a prefix, cut between characters, that still overflows the button, so nothing
// that could be seen is lost. A caption that fits stays as it is, byte for byte.
TEST_F(RunTimeTest, ResultButtonKeepsOnlyWhatFitsOfAVeryLongCaption) {
  load(testForm());
  writeProperty(ref(Tabs), kTabPage, 3);
  QWidget* button = controlWidget(ref(Super));
  // The three units are a single-byte character, a run of two-byte characters ending in a space,
  // and one two-byte character. Starting from "x" puts every later two-byte character on an odd
  // offset.
  for (const std::string& unit : {std::string("["), gbkFromUtf8("未知 "), gbkFromUtf8("错")}) {
    SCOPED_TRACE(unit);
    GbkText caption = "x";  // an odd start: two-byte characters fall on odd offsets
    while (caption.size() < (4u << 20)) caption += unit;
    writeProperty(ref(Super), kSuperCaption, caption);
    const GbkText kept = readProperty(ref(Super), kSuperCaption).toText();
    // kept must be a prefix of what was written, and under a hundredth of its size, under about
    // 42000 bytes.
    EXPECT_EQ(kept, caption.substr(0, kept.size()));
    EXPECT_LT(kept.size(), caption.size() / 100);
    // The test treats a mismatch in textLength between kept and textLeft over all its bytes as a
    // character cut in half.
    EXPECT_EQ(textLength(kept), textLength(textLeft(kept, int(kept.size())))) << "a cut character";

    // The button's accessible name carries the text it shows, which must be kept converted to
    // UTF-8.
    const QString shown = button->accessibleName();
    EXPECT_EQ(shown, QString::fromUtf8(utf8FromGbk(kept)));
    const QRect area(0, 0, button->width(), button->height());
    const QRect needed = button->fontMetrics().boundingRect(
        area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere, shown);
    // Wrapped at any point, the kept text needs a larger area than the whole button. The cut
    // therefore removed only text that could not have been shown.
    EXPECT_GT(needed.height() * needed.width(), area.height() * area.width());
  }
  const GbkText fits = gbkFromUtf8("未知错误，代码为：7,请于博客反馈") + "\xFF";
  // A caption short enough to fit, including its trailing extra byte, reads back unchanged.
  writeProperty(ref(Super), kSuperCaption, fits);
  EXPECT_EQ(readProperty(ref(Super), kSuperCaption), PropertyValue(fits));
}

TEST_F(RunTimeTest, PagesShowOnlyTheirControls) {
  load();
  const QWidget* choice = controlWidget(ref(Choice));
  const QWidget* label = controlWidget(ref(Label));
  const QWidget* super = controlWidget(ref(Super));
  EXPECT_TRUE(choice->isVisible());
  EXPECT_FALSE(label->isVisible());
  // Page 2 holds Label, so Choice (page 1) and Super (page 3) must be hidden.
  writeProperty(ref(Tabs), kTabPage, 2);
  EXPECT_FALSE(choice->isVisible());
  EXPECT_TRUE(label->isVisible());
  EXPECT_FALSE(super->isVisible());
  writeProperty(ref(Tabs), kTabPage, 3);
  EXPECT_FALSE(label->isVisible());
  EXPECT_TRUE(super->isVisible());
}

TEST_F(RunTimeTest, WithoutTheStripControlsSitAtTheirFormPlaces) {
  load();
  writeProperty(ref(Tabs), kTabStripPlacement, kTabStripNone);
  QWidget* choice = controlWidget(ref(Choice));
  EXPECT_EQ(choice->mapTo(controlWidget(ref(Tabs)), QPoint(0, 0)), QPoint(10, 10));
  EXPECT_EQ(choice->mapTo(controlWidget(ref(0)), QPoint(0, 0)), QPoint(10, 90));
  // The pages move with the tab control's left edge.
  writeProperty(ref(Tabs), kPropLeft, -40);
  // Moving Tabs to left -40 carries its pages along: -40 + 10 = -30.
  EXPECT_EQ(choice->mapTo(controlWidget(ref(0)), QPoint(0, 0)), QPoint(-30, 90));
}

TEST_F(RunTimeTest, CreatedEventRunsBeforeTheWindowShows) {
  WindowForm form = testForm();
  // The flag starts true, so the check below also fails if the handler never runs.
  bool visibleInHandler = true;
  form.events = {{kEventCreated, [&](int, int) {
                    visibleInHandler = controlWidget(ref(0))->isVisible();
                    // Because load returns only after exposure, this write must still be in effect
                    // when the test reads it.
                    writeProperty(ref(Tabs), kTabStripPlacement, kTabStripNone);
                  }}};
  load(form);
  EXPECT_FALSE(visibleInHandler);
  EXPECT_TRUE(controlWidget(ref(0))->isVisible());
  EXPECT_EQ(readProperty(ref(Tabs), kTabStripPlacement), PropertyValue(kTabStripNone));
}

TEST_F(RunTimeTest, AWindowNumberIsLoadedOnce) {
  load();
  // A second load of the same window number fails while the first is loaded.
  EXPECT_FALSE(loadStartWindow(testForm()));
}

TEST_F(RunTimeTest, CheckBoxRaisesItsEventWithTheNewState) {
  load();
  QWidget* box = controlWidget(ref(Choice));
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(30, 13));
  EXPECT_TRUE(seen.empty()) << "nothing on the press";
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(30, 13));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, 13));
  // The handler stores the tick state in the event field. Release ticks the box (1), and the
  // following click unticks it (0); a and b are 0 for this event.
  const std::vector<Seen> expected = {{Choice, 1, 0, 0}, {Choice, 0, 0, 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(RunTimeTest, DisabledButtonRaisesNothing) {
  load();
  QWidget* button = controlWidget(ref(Button));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(seen.empty());
  // Writing 0 enables the button, and the next click raises exactly one Clicked with a and b at 0.
  writeProperty(ref(Button), kButtonDisabled, 0);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<Seen>{{Button, kEventClicked, 0, 0}}));
}

TEST_F(RunTimeTest, PictureRaisesLeftDownWithThePosition) {
  load();
  QTest::mousePress(controlWidget(ref(Picture)), Qt::RightButton, {}, QPoint(5, 6));
  QTest::mouseRelease(controlWidget(ref(Picture)), Qt::RightButton, {}, QPoint(5, 6));
  QTest::mousePress(controlWidget(ref(Picture)), Qt::LeftButton, {}, QPoint(12, 34));
  QTest::mouseRelease(controlWidget(ref(Picture)), Qt::LeftButton, {}, QPoint(12, 34));
  // The right-button press and both releases add nothing; only the left press is recorded, with
  // its position (12, 34).
  EXPECT_EQ(seen, (std::vector<Seen>{{Picture, kEventLeftDown, 12, 34}}));
}

TEST_F(RunTimeTest, LinkLabelActsOnReleaseOverIt) {
  load();
  QWidget* link = controlWidget(ref(Link));
  QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(seen.empty());
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(seen, (std::vector<Seen>{{Link, kEventLeftUp, 5, 5}}));
  seen.clear();
  // Released away from the label: nothing.
  QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
  // Released at (-40, 5), outside the label, so no LeftUp is raised.
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-40, 5));
  EXPECT_TRUE(seen.empty());
}

TEST_F(RunTimeTest, TimerTicksWhilePositiveAndStopsAtZero) {
  load();
  writeProperty(ref(Clock), kTimerPeriod, 5);
  // A 5 ms period; the test waits for three ticks before stopping the timer.
  spinUntil([] { return seen.size() >= 3; });
  writeProperty(ref(Clock), kTimerPeriod, 0);
  const size_t ticks = seen.size();
  // 50 ms after writing 0, at ten periods, no further tick may arrive.
  QTest::qWait(50);
  EXPECT_EQ(seen.size(), ticks);
  for (const Seen& s : seen) EXPECT_EQ(s, (Seen{Clock, kEventTick, 0, 0}));
}

TEST_F(RunTimeTest, ClosingEndsTheLoopAfterTheHandlerReturns) {
  load();
  bool readableAfterClose = false;
  QTimer::singleShot(0, [&] {
    closeWindow(kWin);
    // The widgets must still be reachable while the handler runs. The window is torn down only
    // after the handler returns and the loop ends.
    readableAfterClose = controlWidget(ref(Label)) != nullptr;
  });
  runMessageLoop();
  EXPECT_TRUE(readableAfterClose);
  EXPECT_EQ(controlWidget(ref(0)), nullptr);
  // Once the window is gone, reading its controls gives an empty PropertyValue.
  EXPECT_EQ(readProperty(ref(Label), kPropLeft), PropertyValue());
}

TEST_F(RunTimeTest, WindowSystemCloseEndsTheLoopToo) {
  load();
  // Closing the widget directly, as the window system would, must also end runMessageLoop.
  QTimer::singleShot(0, [] { controlWidget(ref(0))->close(); });
  runMessageLoop();
  EXPECT_EQ(controlWidget(ref(0)), nullptr);
}

// Shared by startRoutine and the test. SetUp does not clear it, so the test clears it itself.
std::vector<std::string> exitLog;
void first() { exitLog.push_back("first"); }
// Records whether the window still exists; the expected "second" shows it is gone by the time
// at-exit routines run.
void second() { exitLog.push_back(controlWidget(ref(0)) ? "second, window alive" : "second"); }

int startRoutine() {
  startRunTime();
  registerAtExit(first);
  registerAtExit(second);
  // first is registered twice, but the expected log holds it once, in the place of its first
  // registration.
  registerAtExit(first);
  loadStartWindow(testForm());
  QTimer::singleShot(0, [] { closeWindow(kWin); });
  runMessageLoop();
  exitLog.push_back("loop ended");
  // runProgram hands this value back, so the test expects 3.
  return 3;
}

TEST_F(RunTimeTest, AtExitRoutinesRunOnceInOrderAfterTheLoop) {
  exitLog.clear();
  EXPECT_EQ(runProgram(startRoutine), 3);
  EXPECT_EQ(exitLog, (std::vector<std::string>{"loop ended", "first", "second"}));
  runAtExitRoutines();
  // After runProgram has run the routines, a second call runs nothing.
  EXPECT_EQ(exitLog.size(), 3u) << "the list is emptied";
}

TEST_F(RunTimeTest, WritesFromAnotherThreadReachTheUiThread) {
  load();
  std::thread worker([] {
    // Reads from a worker thread return an empty PropertyValue rather than the caption.
    EXPECT_EQ(readProperty(ref(Super), kSuperCaption), PropertyValue())
        << "reads stay on the UI thread";
    writeProperty(ref(Super), kSuperCaption, GbkText("done"));
  });
  worker.join();
  // The write is queued: the caption stays empty until the UI thread processes events.
  EXPECT_EQ(readProperty(ref(Super), kSuperCaption), PropertyValue(GbkText()));
  processEvents();
  EXPECT_EQ(readProperty(ref(Super), kSuperCaption), PropertyValue(GbkText("done")));
}

TEST_F(RunTimeTest, WritesAfterTheWindowIsGoneAreDropped) {
  load();
  closeWindow(kWin);
  std::thread([] { writeProperty(ref(Super), kSuperCaption, GbkText("late")); }).join();
  runMessageLoop();
  processEvents();
  // A write queued after the window closed has no effect.
  EXPECT_EQ(readProperty(ref(Super), kSuperCaption), PropertyValue());
  // TearDown calls stopRunTime again after this.
  stopRunTime();
  // With the run time down, the write has nowhere to go.
  std::thread([] { writeProperty(ref(Super), kSuperCaption, GbkText("later")); }).join();
}

// Atomics, because the started thread writes these while the test thread polls them.
std::atomic<std::intptr_t> threadParameter{0};
std::atomic<bool> ranElsewhere{false};
std::thread::id uiThreadId;
void threadRoutine(std::intptr_t parameter) {
  ranElsewhere = std::this_thread::get_id() != uiThreadId;
  threadParameter = parameter;
}

TEST_F(RunTimeTest, StartThreadRunsTheRoutineDetached) {
  uiThreadId = std::this_thread::get_id();
  ASSERT_TRUE(startThread(threadRoutine, 42));
  while (threadParameter.load() != 42) std::this_thread::yield();
  EXPECT_TRUE(ranElsewhere);
  // Without a routine, startThread returns false.
  EXPECT_FALSE(startThread(nullptr));
}

TEST_F(RunTimeTest, OpenUrlGoesToTheBrowser) {
  std::vector<GbkText> opened;
  // The opener is replaced so the URL is collected instead of opened; it must arrive unchanged.
  setUrlOpener([&](const GbkText& url) { opened.push_back(url); });
  openUrl("https://example.org/");
  EXPECT_EQ(opened, std::vector<GbkText>{"https://example.org/"});
}

WindowForm dragForm() {
  WindowForm form = testForm();
  for (ControlForm& c : form.controls) {
    if (c.id == Picture) {
      c.events = {{kEventLeftDown, [](int, int) {
                     // Sending the move command from inside the left-down handler starts a drag at
                     // the press point.
                     sendWindowMessage(kWin, kWmSysCommand, kScMove | kHtCaption, 0);
                   }}};
    }
  }
  return form;
}

TEST_F(RunTimeTest, MoveMessageDragsTheWindowUntilRelease) {
  load(dragForm());
  QWidget* top = controlWidget(ref(0));
  QWidget* picture = controlWidget(ref(Picture));
  const QPoint start = top->pos();
  const QPoint pressed = picture->mapToGlobal(QPoint(40, 40));
  QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mouseMove(picture, QPoint(70, 60));
  // Moving from (40,40) to (70,60) moves the window by (30,20).
  EXPECT_EQ(top->pos(), start + QPoint(30, 20));
  // Positions given to QTest are the picture's, which has moved with the window.
  QTest::mouseMove(picture, picture->mapFromGlobal(pressed + QPoint(-10, 5)));
  EXPECT_EQ(top->pos(), start + QPoint(-10, 5));
  QTest::mouseRelease(picture, Qt::LeftButton, {},
                      picture->mapFromGlobal(pressed + QPoint(-12, 8)));
  EXPECT_EQ(top->pos(), start + QPoint(-12, 8));
  QTest::mouseMove(picture, QPoint(10, 10));
  EXPECT_EQ(top->pos(), start + QPoint(-12, 8)) << "no move after the release";
}

TEST_F(RunTimeTest, MoveMessageWithoutAPressOrOtherMessagesDoNothing) {
  load();
  QWidget* top = controlWidget(ref(0));
  const QPoint start = top->pos();
  // Without a held button the move command returns 0, as do another message number and an unknown
  // window 99; the window stays put and open.
  EXPECT_EQ(sendWindowMessage(kWin, kWmSysCommand, kScMove | kHtCaption, 0), 0);
  EXPECT_EQ(sendWindowMessage(kWin, 0x0010, 0, 0), 0);
  EXPECT_EQ(sendWindowMessage(99, kWmSysCommand, kScMove, 0), 0);
  QTest::mouseMove(controlWidget(ref(Picture)), QPoint(90, 50));
  EXPECT_EQ(top->pos(), start);
  EXPECT_NE(controlWidget(ref(0)), nullptr);
}

TEST_F(RunTimeTest, FontsFallBackToTheCjkSansFont) {
  // A family that is not installed falls back to one the font database has, keeping the pixel size
  // of 14; an installed family is kept as named.
  const QFont missing = resolveFont({gbkFromUtf8("微软雅黑"), 14});
  EXPECT_EQ(missing.pixelSize(), 14);
  EXPECT_TRUE(QFontDatabase::hasFamily(missing.family())) << missing.family().toStdString();
  const QFont installed = resolveFont({"WenQuanYi Micro Hei", 20});
  EXPECT_EQ(installed.family(), QStringLiteral("WenQuanYi Micro Hei"));
  EXPECT_EQ(installed.pixelSize(), 20);
}

}  // namespace
