/*
 * Starts the runtime and the shared tween, shows the window built by mainWindowForm, and handles
 * its events. A click on start slides to page 2, starts the 30 ms timer and launches the worker
 * thread. From then on the bar fills on a fixed schedule while the worker separately writes its
 * outcome to the result button on page 3.
 */
#include "app/speed_up_app.h"

#include "app/app_texts.h"
#include "app/speed_up_worker.h"
#include "app/tab_slide.h"
#include "settings.h"

namespace {

// The program's code modules; they have nothing to set up.
void initialiseModules() {}

}  // namespace

int programStart() {
  startRunTime();
  buildGlobalTween();
  // Registered after buildGlobalTween, so the tween exists before any slide can start and is
  // destroyed at exit.
  registerAtExit(destroyGlobalTween);
  initialiseModules();
  loadStartWindow(mainWindowForm());
  runMessageLoop();
  return 0;
}

void onWindowCreated() {
  writeProperty(controlOf(MainControl::选择夹EX1), kTabStripPlacement, kTabStripNone);
}

void onAgreeClicked() {
  // Any value other than 1 counts as unticked and disables the start button again.
  const bool ticked = readProperty(controlOf(MainControl::选择框EX1), kChoiceTicked).toInt() == 1;
  writeProperty(controlOf(MainControl::按钮EX3), kButtonDisabled, ticked ? 0 : 1);
}

void onStartClicked() {
  tabSlide();
  writeProperty(controlOf(MainControl::选择夹EX1), kTabPage, 2);
  writeProperty(controlOf(MainControl::时钟1), kTimerPeriod, 30);
  startThread(workerEntry);
}

void onProgressTick() {
  const ControlRef bar = controlOf(MainControl::进度条EX1);
  // Progress is timed, not measured: 5 per 30 ms tick gives 20 ticks, about 600 ms, whatever the
  // worker is doing.
  writeProperty(bar, kProgressPosition, readProperty(bar, kProgressPosition).toInt() + 5);
  writeProperty(controlOf(MainControl::标签EX2), kLabelCaption,
                toText(readProperty(bar, kProgressPosition).toInt()) + appTexts().percentSign);
  // The page changes only when the position lands on 100 exactly.
  if (readProperty(bar, kProgressPosition).toInt() != 100) return;
  writeProperty(controlOf(MainControl::时钟1), kTimerPeriod, 0);
  tabSlide();
  writeProperty(controlOf(MainControl::选择夹EX1), kTabPage, 3);
}

void onCloseClicked() { closeWindow(kMainWindow); }

void onServiceLinkClicked(int, int) { openUrl(settings::officialSiteUrl); }

void onAuthorLinkClicked(int, int) { openUrl(settings::authorSiteUrl); }

void onHeaderMouseDown(int, int) {
  sendWindowMessage(kMainWindow, kWmSysCommand, kScMove | kHtCaption, 0);
}
