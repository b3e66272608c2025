// The application run time: one UI thread with a message loop, windows built from
// forms, controls addressed by number with properties read and written by number,
// events delivered to handlers by (control, event number), a timer unit, routines run at
// program end, worker threads, and opening a web address in the desktop's browser.
//
// Everything here belongs to the UI thread, except startThread, and writeProperty,
// which another thread may call: the write is then handed to the UI thread and dropped
// when the control is gone by then.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/events/process_events.h"
#include "platform/runtime/property_value.h"
#include "platform/runtime/window_form.h"
#include "platform/text/gbk_text.h"

// A control of a window: control 0 is the window itself.
struct ControlRef {
  int window = 0;
  int control = 0;
  bool operator==(const ControlRef&) const = default;
};

// Common property numbers of every control.
inline constexpr int kPropLeft = 0;
inline constexpr int kPropTop = 1;
inline constexpr int kPropWidth = 2;
inline constexpr int kPropHeight = 3;
inline constexpr int kPropTag = 4;
inline constexpr int kPropVisible = 5;
inline constexpr int kPropDisabled = 6;
inline constexpr int kPropCursor = 7;

// Each class's own property numbers.
inline constexpr int kTabPage = 8;            // SelectthefolderEx: current page, from 1
inline constexpr int kTabStripPlacement = 9;  // SelectthefolderEx: 0 top, -2 no strip
inline constexpr int kTabStripTop = 0;
inline constexpr int kTabStripNone = -2;
inline constexpr int kTimerPeriod = 8;       // Timer: ms; positive starts, 0 stops
inline constexpr int kChoiceTicked = 10;     // ChoiceboxEx
inline constexpr int kButtonDisabled = 15;   // ButtonEx
inline constexpr int kProgressPosition = 8;  // ProgressbarEx: clamped to 0..maximum
inline constexpr int kLabelCaption = 8;      // LabelEx
inline constexpr int kSuperCaption = 8;      // SuperbuttonEx
inline constexpr int kSuperIcon = 15;        // SuperbuttonEx: a picture file's bytes

// Event numbers.
inline constexpr int kEventCreated = 0;   // the window, before it is first shown
inline constexpr int kEventClicked = 0;   // ButtonEx, ChoiceboxEx
inline constexpr int kEventTick = 0;      // Timer
inline constexpr int kEventLeftDown = 3;  // PictureEx: left button pressed
inline constexpr int kEventLeftUp = 5;    // LabelEx: left button released over it

// Window messages.
inline constexpr unsigned kWmSysCommand = 0x0112;
inline constexpr std::uintptr_t kScMove = 0xF010;
inline constexpr std::uintptr_t kHtCaption = 2;

using AtExitRoutine = void (*)();
using ThreadRoutine = void (*)(std::intptr_t parameter);

// Makes the platform ready; a second call does nothing.
void startRunTime();

// Calls the program's start routine, then runs the routines registered for program end
// and takes the run time down; gives the start routine's result.
int runProgram(int (*startRoutine)());

// Ends the process with `code` without waiting for worker threads still running.
[[noreturn]] void endProcess(int code);

// Builds the window of `form`, runs its created event, centres it on the screen and
// shows it. False when the run time is not started or the window number is in use.
bool loadStartWindow(const WindowForm& form);

// Dispatches events until the last window has been destroyed.
void runMessageLoop();

// Adds a routine to run after the message loop, in order of registration; a routine
// already in the list is not added again.
void registerAtExit(AtExitRoutine routine);

// Runs the registered routines once each and empties the list (runProgram calls it).
void runAtExitRoutines();

// Takes down the windows and the platform (runProgram calls it).
void stopRunTime();

PropertyValue readProperty(ControlRef control, int number);
void writeProperty(ControlRef control, int number, const PropertyValue& value);

// The window is closed and destroyed from the message loop after the caller returns.
void closeWindow(int window);

// The one message understood: WM_SYSCOMMAND with SC_MOVE (any hit-test code in the low
// bits) during a left-button press moves the window with the mouse until release.
// Gives 0.
std::intptr_t sendWindowMessage(int window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam);

// Opens a web address in the desktop's default browser; nothing is reported.
void openUrl(const GbkText& url);

// Starts a detached thread running routine(parameter); false when none could start.
bool startThread(ThreadRoutine routine, std::intptr_t parameter = 0);

// processEvents() (platform/events) handles the events waiting in the UI thread's queue
// once the run time has started; on other threads it does nothing.

// Replaces the browser for openUrl (tests); an empty function restores it.
void setUrlOpener(std::function<void(const GbkText&)> opener);
