// The tab control's slide in the running window: the spring motion it writes, a second
// start while a slide runs, and closing the window in the middle of a slide.
#include <gtest/gtest.h>

#include <QEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/speed_up_app.h"
#include "app/tab_slide.h"
#include "platform/runtime/runtime_qt.h"

namespace {

using C = MainControl;

QWidget* widgetOf(C control) { return controlWidget(controlOf(control)); }
int intOf(C control, int number) { return readProperty(controlOf(control), number).toInt(); }

// Every left edge the tab control is moved to.
class LeftEdges : public QObject {
 public:
  explicit LeftEdges(QWidget* tab) : tab_(tab) { tab->installEventFilter(this); }
  std::vector<int> edges;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == tab_ && event->type() == QEvent::Move)
      edges.push_back(static_cast<QMoveEvent*>(event)->pos().x());
    return false;
  }

 private:
  QPointer<QWidget> tab_;
};

template <typename F>
void spinUntil(F done) {
  while (!done()) QTest::qWait(2);
}

class TabSlideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startRunTime();
    buildGlobalTween();
    ASSERT_TRUE(loadStartWindow(mainWindowForm()));
    edges = std::make_unique<LeftEdges>(widgetOf(C::选择夹EX1));
  }
  void TearDown() override {
    edges.reset();
    destroyGlobalTween();
    stopRunTime();
  }
  // A slide that has moved the tab control and ended.
  bool settled() const { return !edges->edges.empty() && !tabSlideRunning(); }
  std::unique_ptr<LeftEdges> edges;
};

TEST_F(TabSlideTest, SetTabLeftTruncatesTowardZero) {
  const struct {
    double value;
    int left;
  } cases[] = {{-16.9, -16}, {-0.2, 0}, {547.99, 547}, {0.0, 0}, {1e300, 2147483647}};
  for (const auto& c : cases) {
    setTabLeft(c.value);
    EXPECT_EQ(intOf(C::选择夹EX1, kPropLeft), c.left) << c.value;
  }
  onTabSlide(-50.7, 100.00000000000004);  // the percent is not used
  EXPECT_EQ(intOf(C::选择夹EX1, kPropLeft), -50);
}

TEST_F(TabSlideTest, StartButtonSlidesThePageInWithASpring) {
  QTest::mouseClick(widgetOf(C::选择框EX1), Qt::LeftButton);
  QTest::mouseClick(widgetOf(C::按钮EX3), Qt::LeftButton);
  // Nothing moves before the first tick: the new page shows at the left edge 0.
  EXPECT_EQ(intOf(C::选择夹EX1, kTabPage), 2);
  EXPECT_EQ(intOf(C::选择夹EX1, kPropLeft), 0);
  spinUntil([this] { return settled(); });

  const std::vector<int>& e = edges->edges;
  ASSERT_GE(e.size(), 30u);
  EXPECT_LE(e.size(), 40u);  // equal neighbours move nothing
  EXPECT_NEAR(e.front(), 548, 2);
  const int lowest = *std::min_element(e.begin(), e.end());
  EXPECT_NEAR(lowest, -50, 3);
  EXPECT_GT(std::count_if(e.begin(), e.end(), [](int x) { return x < 0; }), 3);
  EXPECT_EQ(e.back(), 0);
  // The progress run goes on to the result page, which slides in the same way.
  edges->edges.clear();
  spinUntil([] { return intOf(C::选择夹EX1, kTabPage) == 3; });
  spinUntil([this] { return settled(); });
  EXPECT_NEAR(*std::min_element(edges->edges.begin(), edges->edges.end()), -50, 3);
}

TEST_F(TabSlideTest, ASecondStartDuringASlideIsRefusedAndThePageStillSwitches) {
  tabSlide();
  spinUntil([this] { return !edges->edges.empty() && edges->edges.back() < 200; });
  // The last progress tick arrives while the first slide runs.
  writeProperty(controlOf(C::进度条EX1), kProgressPosition, 95);
  onProgressTick();
  EXPECT_EQ(intOf(C::选择夹EX1, kTabPage), 3);
  EXPECT_EQ(intOf(C::时钟1, kTimerPeriod), 0);
  const size_t before = edges->edges.size();
  spinUntil([this] { return settled(); });
  const std::vector<int> after(edges->edges.begin() + static_cast<long>(before), edges->edges.end());
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](int x) { return x > 200; }))
      << "the slide started again";
  EXPECT_EQ(edges->edges.back(), 0);
}

TEST_F(TabSlideTest, ClosingTheWindowDuringASlideWritesNothingMore) {
  tabSlide();
  spinUntil([this] { return edges->edges.size() >= 5; });
  QPointer<QWidget> tab = widgetOf(C::选择夹EX1);
  closeWindow(kMainWindow);
  spinUntil([&tab] { return tab.isNull(); });
  const size_t written = edges->edges.size();
  QTest::qWait(500);  // longer than the rest of the slide
  EXPECT_EQ(edges->edges.size(), written);
  EXPECT_EQ(readProperty(controlOf(C::选择夹EX1), kPropLeft).toInt(), 0);  // no control any more
}

}  // namespace
