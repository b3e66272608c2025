// The layout of the one window: every control with its place, look and initial state,
// and the handler bound to each event.
#include "app/app_texts.h"
#include "app/speed_up_app.h"
#include "assets/pictures.h"

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{96, 96, 96};

// Fills in the fields every control shares. Parent is the id of the containing control, and 0
// means the window itself. Page is the tab page the control sits on inside the tab control.
ControlForm control(MainControl id, ControlClass kind, int parent, int page, int left, int top,
                    int width, int height) {
  ControlForm form;
  form.id = static_cast<int>(id);
  // MainControl starts at 1, so the name index is id - 1. For example, 按钮EX1 = 4 takes
  // formNames[3].
  form.name = appTexts().formNames[form.id - 1];
  form.kind = kind;
  form.parent = parent;
  form.page = page;
  form.left = left;
  form.top = top;
  form.width = width;
  form.height = height;
  return form;
}

constexpr int id(MainControl control) { return static_cast<int>(control); }

// Wraps a handler that takes no arguments in the two-int signature that bindings carry, and drops
// both values.
EventBinding bind(int event, void (*handler)()) {
  return {event, [handler](int, int) { handler(); }};
}

// Handlers that already take the two ints, such as the link and header handlers, are bound as they
// are.
EventBinding bind(int event, void (*handler)(int, int)) { return {event, handler}; }

// The two link labels differ only in left edge, caption and handler. At left 488 and 544 with
// width 54 they sit side by side. Top 176 plus height 22 ends at 198, so the row lies over the
// 200-high header picture.
ControlForm linkLabel(MainControl name, int left, const GbkText& caption,
                      void (*handler)(int, int)) {
  ControlForm form = control(name, ControlClass::LabelEx, 0, 0, left, 176, 54, 22);
  form.caption = caption;
  form.align = HAlign::Left;
  form.vCentre = true;
  form.wordWrap = false;
  form.font = {appTexts().fontYaHei, 12};
  form.glow = Rgb{0, 96, 192, 118};
  form.link = LinkLook{{255, 168, 255}, {255, 128, 192}, {255, 0, 0}};
  form.events = {bind(kEventLeftUp, handler)};
  return form;
}

}  // namespace

WindowForm mainWindowForm() {
  const AppTexts& texts = appTexts();
  WindowForm window;
  // kMainWindow is the window number that controlOf and every handler use to reach these controls.
  window.window = kMainWindow;
  window.width = 600;
  window.height = 360;
  window.font = {texts.fontYaHei, 12};
  // onWindowCreated hides the tab strip, so pages change only when a handler writes kTabPage.
  window.events = {bind(kEventCreated, onWindowCreated)};

  ControlForm skin = control(MainControl::窗口EX1, ControlClass::WindowEx, 0, 0, 0, 0, 48, 48);
  skin.backColour = kWhite;
  skin.opacity = 255;

  ControlForm backdrop =
      control(MainControl::分组框EX1, ControlClass::MinutesboxEx, 0, 0, 0, 0, 600, 380);
  backdrop.backColour = Rgb{240, 242, 245};

  // The header picture and the close button are children of the backdrop, which has id 2. Pressing
  // on the header drags the window through onHeaderMouseDown.
  ControlForm header = control(MainControl::图片框EX1, ControlClass::PictureEx,
                               id(MainControl::分组框EX1), 0, 0, 0, 600, 200);
  header.picture = headerPicture();
  header.events = {bind(kEventLeftDown, onHeaderMouseDown)};

  // 572 + 28 = 600, so the close button touches the window's right edge.
  ControlForm close = control(MainControl::按钮EX1, ControlClass::ButtonEx,
                              id(MainControl::分组框EX1), 0, 572, 0, 28, 28);
  close.font = {texts.fontSong, 12};
  close.textColour = kWhite;
  close.button.crossGlyph = true;
  close.button.hoverFill = Rgb{232, 17, 35};
  close.button.pressedFill = Rgb{196, 12, 28};
  close.events = {bind(kEventClicked, onCloseClicked)};

  // The tab control starts just below the 200-high header and is 600 x 180. The slide moves its
  // left edge from 600 back to this 0.
  ControlForm tabs = control(MainControl::选择夹EX1, ControlClass::SelectthefolderEx,
                             id(MainControl::分组框EX1), 0, 0, 200, 600, 180);
  // There are four pages, all with the same title. Page 1 holds the agreement box and start
  // button, page 2 the percent label and bar, and page 3 the result button.
  tabs.pageTitles = TextArray(4, texts.pageTitle);
  tabs.backColour = kWhite;

  ControlForm agree = control(MainControl::选择框EX1, ControlClass::ChoiceboxEx,
                              id(MainControl::选择夹EX1), 1, 248, 40, 96, 26);
  agree.caption = texts.agreeCaption;
  agree.textColour = kBlack;
  agree.events = {bind(kEventClicked, onAgreeClicked)};

  ControlForm start = control(MainControl::按钮EX3, ControlClass::ButtonEx,
                              id(MainControl::选择夹EX1), 1, 148, 80, 308, 48);
  start.caption = texts.startCaption;
  start.textColour = kWhite;
  start.font = {texts.fontYaHei, 14};
  // The start button is disabled at first. onAgreeClicked enables it only while the agreement box
  // reads as ticked.
  start.disabled = true;
  start.button.normalFill = Rgb{64, 176, 240};
  start.button.hoverFill = Rgb{24, 132, 210};
  start.button.pressedFill = Rgb{16, 112, 184};
  start.button.disabledFrame = Rgb{200, 200, 200};
  start.button.disabledText = Rgb{190, 190, 190};
  start.events = {bind(kEventClicked, onStartClicked)};

  // Nothing is written here; onProgressTick fills in the bar's position followed by the percent
  // sign.
  ControlForm percent = control(MainControl::标签EX2, ControlClass::LabelEx,
                                id(MainControl::选择夹EX1), 2, 260, 48, 80, 24);
  percent.align = HAlign::Centre;
  percent.vCentre = true;
  percent.wordWrap = true;
  percent.textColour = kGrey;
  percent.font = {texts.fontYaHei, 14};

  ControlForm bar = control(MainControl::进度条EX1, ControlClass::ProgressbarEx,
                            id(MainControl::选择夹EX1), 2, 48, 82, 512, 16);
  // The maximum of 100 matches onProgressTick, which adds 5 per tick and stops at exactly 100,
  // that is after 20 ticks.
  bar.maximum = 100;
  bar.fillColour = Rgb{15, 174, 220};

  // The result button starts empty. The worker thread writes its icon and caption once the request
  // ends.
  ControlForm result = control(MainControl::超级按钮EX1, ControlClass::SuperbuttonEx,
                               id(MainControl::选择夹EX1), 3, 140, 54, 320, 72);
  result.textColour = kGrey;
  result.font = {texts.fontYaHei, 20};
  result.iconBox = 32;
  result.iconGap = 20;

  // The timer has no size and no period here. onStartClicked gives it a 30 ms period, and
  // onProgressTick sets the period back to 0.
  ControlForm timer =
      control(MainControl::时钟1, ControlClass::Timer, id(MainControl::选择夹EX1), 0, 0, 0, 0, 0);
  timer.events = {bind(kEventTick, onProgressTick)};

  // The list follows MainControl ids 1 to 13, so each parent comes before its children.
  window.controls = {
      skin,
      backdrop,
      header,
      close,
      tabs,
      agree,
      start,
      percent,
      bar,
      result,
      timer,
      linkLabel(MainControl::Registration1, 488, texts.serviceLink, onServiceLinkClicked),
      linkLabel(MainControl::Registration, 544, texts.authorLink, onAuthorLinkClicked),
  };
  return window;
}
