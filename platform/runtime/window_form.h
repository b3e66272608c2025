// What a window is made of: its controls, their classes, places, looks and initial
// states, and the handlers bound to their events. The run time builds a window from
// such a form (loadStartWindow).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/text/gbk_text.h"

// The control classes the run time knows: the skinned kit's, plus the timer.
enum class ControlClass {
  WindowEx,           // skins the whole window: borderless, one colour, an opacity
  MinutesboxEx,       // group box: a plain backdrop
  PictureEx,          // picture box
  ButtonEx,           // push button with a drawn skin
  SelectthefolderEx,  // tab control
  ChoiceboxEx,        // check box
  LabelEx,            // label, optionally a link with a glow
  ProgressbarEx,      // progress bar
  SuperbuttonEx,      // caption with an icon
  Timer,              // never visible; ticks while its period is positive
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct FontSpec {
  GbkText family;     // the family's name as the form gives it (GBK)
  int pixelSize = 0;  // 0: the run time's default
};

enum class HAlign { Left, Centre, Right };

// A push button's skin: one fill per state, stretched over the whole button.
struct ButtonLook {
  std::optional<Rgb> normalFill;
  std::optional<Rgb> hoverFill;
  std::optional<Rgb> pressedFill;
  std::optional<Rgb> disabledFrame;  // a thin frame instead of a fill while disabled
  std::optional<Rgb> disabledText;   // caption colour while disabled (else textColour)
  bool crossGlyph = false;           // a cross drawn in the caption colour (close button)
};

// A label in link mode: the caption colour follows the mouse.
struct LinkLook {
  Rgb normal;
  Rgb hover;
  Rgb pressed;
};

// An event handler gets the platform's two integer arguments (the mouse position within
// the control for mouse events, zeros otherwise).
using EventHandler = std::function<void(int, int)>;

struct EventBinding {
  int event = 0;
  EventHandler handler;
};

struct ControlForm {
  int id = 0;    // control number within the window; 0 is the window itself
  GbkText name;  // the form name
  ControlClass kind = ControlClass::LabelEx;
  int parent = 0;  // 0: the window
  int page = 0;    // page of a tab-control parent, from 1; 0: none
  int left = 0, top = 0, width = 0, height = 0;

  GbkText caption;
  TextArray pageTitles;  // tab control: one title per page
  ByteArray picture;     // picture box: a picture file's bytes
  FontSpec font;
  std::optional<Rgb> textColour;
  std::optional<Rgb> backColour;  // group box backdrop, tab pages, the window skin
  int opacity = 255;              // WindowEx
  HAlign align = HAlign::Left;
  bool vCentre = true;
  bool wordWrap = false;
  bool disabled = false;
  int maximum = 100;              // progress bar
  std::optional<Rgb> fillColour;  // progress bar
  ButtonLook button;
  std::optional<LinkLook> link;
  std::optional<Rgb> glow;  // label caption glow (alpha used)
  int iconBox = 32;         // SuperbuttonEx: icon box side
  int iconGap = 20;         // SuperbuttonEx: gap between icon box and caption

  std::vector<EventBinding> events;
};

struct WindowForm {
  int window = 1;  // the window number, above 0
  int width = 0, height = 0;
  GbkText caption;
  FontSpec font;                      // default font of the window's controls
  std::vector<ControlForm> controls;  // in creation order; later ones lie above
  std::vector<EventBinding> events;   // the window's own (0: created)
};
