// The program's window on Qt's offscreen platform: layout, the agreement box and start
// button, the progress run to the result page, the links, the header drag and closing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "app/speed_up_app.h"
#include "platform/codepage/code_page.h"
#include "platform/runtime/kit_controls.h"
#include "platform/runtime/runtime_qt.h"
#include "settings.h"

namespace {

using C = MainControl;

// Maps a MainControl to its runtime handle with controlOf, then to the Qt widget the runtime built
// for it; only the layout test checks the result for null.
QWidget* widgetOf(C control) { return controlWidget(controlOf(control)); }
// The main window is looked up by its form id and index 0 on every call rather than kept, so a
// check made after events have run sees the window as it is then.
QWidget* window() { return controlWidget({kMainWindow, 0}); }
// Properties are read by number through the runtime, the way the program reads them, not from the
// Qt widget's own state.
int intOf(C control, int number) { return readProperty(controlOf(control), number).toInt(); }
GbkText textOf(C control, int number) { return readProperty(controlOf(control), number).toText(); }

// Waits in 2 ms steps so Qt runs timers and events between checks; there is no time limit, so a
// condition that never holds hangs the test.
template <typename F>
void spinUntil(F done) {
  while (!done()) QTest::qWait(2);
}

// With no position given, QTest presses and releases at the widget's centre.
void click(C control) { QTest::mouseClick(widgetOf(control), Qt::LeftButton); }

// What each progress tick left behind: the label's caption and the page showing.
struct TickTrace {
  // Kept as GBK text, so it compares with ASCII strings such as "5%".
  GbkText caption;
  int page;
  // The timer period after the handler ran: 30 while the run goes on, 0 once the last tick stopped
  // it.
  int period;
};
// Global so the wrapped handler can reach it without capturing anything; SetUp clears it, so each
// test sees only its own ticks.
std::vector<TickTrace> ticks;

// The program's form, with each tick of the progress timer traced after its handler.
WindowForm tracedForm() {
  // The form comes back as a value and is edited here, so only the window these tests load carries
  // the tracing.
  WindowForm form = mainWindowForm();
  for (ControlForm& control : form.controls) {
    if (control.id != static_cast<int>(C::时钟1)) continue;
    for (EventBinding& binding : control.events) {
      // The old handler is captured by value before the binding is overwritten, so the wrapper
      // calls it and not itself; the trace is taken afterwards and records what the tick left.
      binding.handler = [handler = binding.handler](int a, int b) {
        handler(a, b);
        ticks.push_back({textOf(C::标签EX2, kLabelCaption), intOf(C::选择夹EX1, kTabPage),
                         intOf(C::时钟1, kTimerPeriod)});
      };
    }
  }
  return form;
}

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ticks.clear();
    startRunTime();
    // The runtime has to run before the window loads; an ASSERT in SetUp ends the test if loading
    // fails.
    ASSERT_TRUE(loadStartWindow(tracedForm()));
    // Geometry and grabs below are only meaningful once the offscreen platform reports the window
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  }
  void TearDown() override {
    // The opener set by the link tests refers to a vector on that test's stack, so it is dropped
    // before the next test.
    setUrlOpener({});
    stopRunTime();
  }
};

// Left and top are measured from the main window's origin, not from the parent.
struct Place {
  C control;
  int left, top, width, height;
};

TEST_F(AppWindowTest, ControlsSitWhereTheLayoutPutsThem) {
  // Mapping to the window puts nested controls on one origin: 选择框EX1 at top 240 lies inside
  // 选择夹EX1's rows 200 to 380.
  const Place places[] = {
      {C::分组框EX1, 0, 0, 600, 380},      {C::图片框EX1, 0, 0, 600, 200},
      {C::按钮EX1, 572, 0, 28, 28},        {C::选择夹EX1, 0, 200, 600, 180},
      {C::选择框EX1, 248, 240, 96, 26},    {C::按钮EX3, 148, 280, 308, 48},
      {C::标签EX2, 260, 248, 80, 24},      {C::进度条EX1, 48, 282, 512, 16},
      {C::超级按钮EX1, 140, 254, 320, 72}, {C::Registration1, 488, 176, 54, 22},
      {C::Registration, 544, 176, 54, 22},
  };
  for (const Place& p : places) {
    QWidget* w = widgetOf(p.control);
    ASSERT_NE(w, nullptr) << static_cast<int>(p.control);
    EXPECT_EQ(w->mapTo(window(), QPoint(0, 0)), QPoint(p.left, p.top))
        << w->objectName().toStdString();
    EXPECT_EQ(w->size(), QSize(p.width, p.height)) << w->objectName().toStdString();
  }
  // The objectName is the control's name, which the failure messages above print.
  EXPECT_EQ(widgetOf(C::按钮EX3)->objectName(), QStringLiteral("按钮EX3"));
}

TEST_F(AppWindowTest, WindowOpensCentredFramelessWithTheAgreementPage) {
  QWidget* top = window();
  // 分组框EX1 is 380 high, so its lowest 20 pixels lie past the window's 360.
  EXPECT_EQ(top->size(), QSize(600, 360));
  EXPECT_TRUE(top->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(top->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(top->windowType(), Qt::Window) << "shown on the task bar";
  EXPECT_TRUE(top->windowTitle().isEmpty());
  EXPECT_EQ(top->geometry().center(),
            QGuiApplication::primaryScreen()->availableGeometry().center());

  EXPECT_EQ(intOf(C::选择夹EX1, kTabPage), 1);
  EXPECT_EQ(intOf(C::选择夹EX1, kTabStripPlacement), kTabStripNone);
  EXPECT_EQ(intOf(C::选择框EX1, kChoiceTicked), 0);
  EXPECT_EQ(intOf(C::按钮EX3, kButtonDisabled), 1);
  EXPECT_EQ(intOf(C::进度条EX1, kProgressPosition), 0);
  EXPECT_EQ(intOf(C::时钟1, kTimerPeriod), 0);
  EXPECT_EQ(textOf(C::标签EX2, kLabelCaption), "");
  EXPECT_EQ(textOf(C::超级按钮EX1, kSuperCaption), "");
  EXPECT_EQ(textOf(C::Registration1, kLabelCaption), gbkFromUtf8("官方网站"));
  EXPECT_EQ(textOf(C::Registration, kLabelCaption), gbkFromUtf8("作者博客"));
  EXPECT_TRUE(widgetOf(C::选择框EX1)->isVisible());
  EXPECT_FALSE(widgetOf(C::进度条EX1)->isVisible());
  EXPECT_FALSE(widgetOf(C::超级按钮EX1)->isVisible());
}

TEST_F(AppWindowTest, CloseButtonAndLinksLieAboveTheHeader) {
  // childAt gives the topmost child: 586,14 lies in both 图片框EX1 (0..600, 0..200) and 按钮EX1
  // (572..600, 0..28), so this checks the stacking order.
  EXPECT_EQ(window()->childAt(586, 14), widgetOf(C::按钮EX1));
  // 500,186 falls in Registration1's 488..542 by 176..198 as well as inside 图片框EX1.
  EXPECT_EQ(window()->childAt(500, 186), widgetOf(C::Registration1));
  EXPECT_EQ(window()->childAt(560, 186), widgetOf(C::Registration));
  EXPECT_EQ(window()->childAt(300, 100), widgetOf(C::图片框EX1));
}

TEST_F(AppWindowTest, FontsAndColoursFollowTheLayout) {
  EXPECT_EQ(widgetOf(C::按钮EX3)->font().pixelSize(), 14);
  EXPECT_EQ(widgetOf(C::标签EX2)->font().pixelSize(), 14);
  EXPECT_EQ(widgetOf(C::超级按钮EX1)->font().pixelSize(), 20);
  EXPECT_EQ(widgetOf(C::Registration1)->font().pixelSize(), 12);
  EXPECT_EQ(widgetOf(C::按钮EX1)->font().pixelSize(), 12);

  // If the link is some other widget type the cast yields null and the test stops here.
  auto* link = dynamic_cast<LabelWidget*>(widgetOf(C::Registration1));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->currentColour(), QColor(255, 168, 255));
  QTest::mouseMove(link, QPoint(5, 5));
  EXPECT_EQ(link->currentColour(), QColor(255, 128, 192));
  QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(link->currentColour(), QColor(255, 0, 0));
  // The release at x -100 is outside the link; only the absence of the pressed red is checked.
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-100, 5));
  EXPECT_NE(link->currentColour(), QColor(255, 0, 0));

  // The start button: a thin grey frame while disabled, a light-blue square when enabled.
  auto centre = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, 4); };
  // Row 4 at the centre lies inside the frame, showing its fill.
  EXPECT_EQ(centre(widgetOf(C::按钮EX3)), QColor(Qt::white));
  writeProperty(controlOf(C::按钮EX3), kButtonDisabled, 0);
  EXPECT_EQ(centre(widgetOf(C::按钮EX3)), QColor(64, 176, 240));
  // The close button: a white cross that gets a red square under the mouse.
  QWidget* close = widgetOf(C::按钮EX1);
  // Pixel 2,2 is a corner away from the cross, red only while hovered.
  EXPECT_NE(close->grab().toImage().pixelColor(2, 2), QColor(232, 17, 35));
  QTest::mouseMove(close, QPoint(14, 14));
  const QImage hovered = close->grab().toImage();
  EXPECT_EQ(hovered.pixelColor(2, 2), QColor(232, 17, 35));
  EXPECT_EQ(hovered.pixelColor(14, 14), QColor(Qt::white));
  // The progress bar fills from the left in its colour.
  writeProperty(controlOf(C::进度条EX1), kProgressPosition, 50);
  const QImage bar = widgetOf(C::进度条EX1)->grab().toImage();
  // With position 50, x 10 lies in the filled part and x 500, near the far end of the 512-pixel
  // bar, does not.
  EXPECT_EQ(bar.pixelColor(10, 8), QColor(15, 174, 220));
  EXPECT_NE(bar.pixelColor(500, 8), QColor(15, 174, 220));
}

TEST_F(AppWindowTest, TheBoxEnablesTheStartButtonAnyNumberOfTimes) {
  for (int round = 1; round <= 6; ++round) {
    click(C::选择框EX1);
    // Odd rounds tick the box and enable the button, even rounds undo both; round 3 gives ticked
    // 1, disabled 0.
    const int ticked = round % 2;
    EXPECT_EQ(intOf(C::选择框EX1, kChoiceTicked), ticked) << round;
    EXPECT_EQ(intOf(C::按钮EX3, kButtonDisabled), 1 - ticked) << round;
  }
}

TEST_F(AppWindowTest, ADisabledStartButtonRaisesNothing) {
  // This first click lands on the still-disabled button.
  click(C::按钮EX3);
  click(C::选择框EX1);
  click(C::选择框EX1);  // ticked twice: disabled again
  click(C::按钮EX3);
  // 100 ms is more than three 30 ms periods, so a started run would have ticked by now.
  QTest::qWait(100);
  EXPECT_EQ(intOf(C::选择夹EX1, kTabPage), 1);
  EXPECT_EQ(intOf(C::时钟1, kTimerPeriod), 0);
  EXPECT_TRUE(ticks.empty());
}

TEST_F(AppWindowTest, StartRunsTheProgressToTheResultPage) {
  click(C::选择框EX1);
  click(C::按钮EX3);
  // The page switch and the timer start both happen within the click.
  EXPECT_EQ(intOf(C::选择夹EX1, kTabPage), 2);
  EXPECT_EQ(intOf(C::时钟1, kTimerPeriod), 30);
  EXPECT_TRUE(widgetOf(C::进度条EX1)->isVisible());
  EXPECT_EQ(textOf(C::标签EX2, kLabelCaption), "") << "empty until the first tick";

  spinUntil([] { return intOf(C::选择夹EX1, kTabPage) == 3; });
  // Twice the 20 ticks' worth of waiting: a 21st tick would show here.
  QTest::qWait(20 * 30);

  // Twenty ticks of 5% each reach 100%; the last one both shows page 3 and sets the period to 0.
  ASSERT_EQ(ticks.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const bool last = i == 19;
    // Tick i shows (i+1)*5 percent: tick 0 shows "5%", tick 19 "100%".
    EXPECT_EQ(ticks[i].caption, std::to_string((i + 1) * 5) + "%") << i;
    EXPECT_EQ(ticks[i].page, last ? 3 : 2) << i;
    EXPECT_EQ(ticks[i].period, last ? 0 : 30) << i;
  }
  EXPECT_EQ(intOf(C::进度条EX1, kProgressPosition), 100);
  EXPECT_EQ(textOf(C::标签EX2, kLabelCaption), "100%");
  EXPECT_TRUE(widgetOf(C::超级按钮EX1)->isVisible());
  EXPECT_FALSE(widgetOf(C::进度条EX1)->isVisible());
  // No service answers in the test's own network: the worker shows the error text
  // with an empty code, whenever it gets there.
  const GbkText noCode = appTexts().errorTextLead + appTexts().feedbackTail;
  spinUntil([&] { return textOf(C::超级按钮EX1, kSuperCaption) == noCode; });
}

struct LinkCase {
  C label;
  const char* url;
};

TEST_F(AppWindowTest, LinksOpenTheirSitesOnRelease) {
  std::vector<GbkText> opened;
  // Links record the URL here instead of opening anything.
  setUrlOpener([&](const GbkText& url) { opened.push_back(url); });
  const LinkCase cases[] = {{C::Registration1, settings::officialSiteUrl},
                            {C::Registration, settings::authorSiteUrl}};
  for (const LinkCase& c : cases) {
    opened.clear();
    QTest::mousePress(widgetOf(c.label), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(opened.empty()) << "not on the press";
    QTest::mouseRelease(widgetOf(c.label), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(opened, std::vector<GbkText>{c.url});
  }
}

struct DragCase {
  C pressed;
  QPoint at;
  bool moves;
};

TEST_F(AppWindowTest, OnlyThePressOnTheHeaderDragsTheWindow) {
  std::vector<GbkText> opened;
  setUrlOpener([&](const GbkText& url) { opened.push_back(url); });
  const DragCase cases[] = {
      {C::图片框EX1, {100, 100}, true},
      {C::按钮EX1, {14, 14}, false},
      {C::Registration1, {10, 10}, false},
      {C::Registration, {10, 10}, false},
  };
  for (const DragCase& c : cases) {
    QWidget* w = widgetOf(c.pressed);
    const QPoint before = window()->pos();
    // Computed globally before the press, since a moving window changes what local point the
    // target maps to.
    const QPoint target = w->mapToGlobal(c.at) + QPoint(30, 20);
    QTest::mousePress(w, Qt::LeftButton, {}, c.at);
    QTest::mouseMove(w, c.at + QPoint(30, 20));
    // The mouse stays where it went; the window may have moved under it.
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(target));
    // Only 图片框EX1 moves the window, by exactly the mouse's 30,20.
    EXPECT_EQ(window()->pos(), c.moves ? before + QPoint(30, 20) : before)
        << w->objectName().toStdString();
  }
  EXPECT_TRUE(opened.empty()) << "released away from the links";
  // Any close deferred from the release on 按钮EX1 would take effect here, before the window is
  // checked.
  processEvents();
  EXPECT_NE(window(), nullptr) << "released away from the close button";
}

std::vector<std::string> exitLog;
// Records whether the main window still exists when the routine runs.
void firstAtExit() { exitLog.push_back(window() ? "first, window alive" : "first"); }
void secondAtExit() { exitLog.push_back("second"); }

class ProgramEndTest : public ::testing::TestWithParam<int> {};

// Closing on any page ends the message loop and with it the program; the routines
// registered for its end run once each, in order, after the loop.
TEST_P(ProgramEndTest, CloseButtonEndsTheProgram) {
  const int page = GetParam();
  exitLog.clear();
  startRunTime();
  registerAtExit(firstAtExit);
  registerAtExit(secondAtExit);
  // The expected log holds "first" once, before "second", so this repeated registration adds no
  // second run.
  registerAtExit(firstAtExit);
  // A zero delay queues the clicks into runProgram's message loop, after the window exists.
  QTimer::singleShot(0, [page] {
    if (page >= 2) {
      click(C::选择框EX1);
      click(C::按钮EX3);
    }
    if (page == 3) spinUntil([] { return intOf(C::选择夹EX1, kTabPage) == 3; });
    EXPECT_EQ(intOf(C::选择夹EX1, kTabPage), page);
    click(C::按钮EX1);
  });
  // runProgram returns 0 once the close button has ended the loop.
  EXPECT_EQ(runProgram(programStart), 0);
  // "first" without "window alive": the window is gone before the routines run.
  EXPECT_EQ(exitLog, (std::vector<std::string>{"first", "second"}));
}

// Page 1 is the agreement page, 2 the progress run and 3 the result page.
INSTANTIATE_TEST_SUITE_P(OnEachPage, ProgramEndTest, ::testing::Values(1, 2, 3));

}  // namespace
