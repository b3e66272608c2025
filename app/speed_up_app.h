// The speed-up program: its start routine, its one window and the window's handlers.
#pragma once

#include "platform/runtime/runtime.h"
#include "platform/runtime/window_form.h"

inline constexpr int kMainWindow = 1;

// The window's controls by their form names.
enum class MainControl : int {
  窗口EX1 = 1,
  分组框EX1,
  图片框EX1,
  按钮EX1,
  选择夹EX1,
  选择框EX1,
  按钮EX3,
  标签EX2,
  进度条EX1,
  超级按钮EX1,
  时钟1,
  Registration1,
  Registration,
};

constexpr ControlRef controlOf(MainControl control) {
  return {kMainWindow, static_cast<int>(control)};
}

// The window's layout with every event bound to its handler.
WindowForm mainWindowForm();

// Starts the platform, shows the window, runs the message loop; gives 0.
int programStart();

void onWindowCreated();
void onAgreeClicked();
void onStartClicked();
void onProgressTick();
void onCloseClicked();
void onServiceLinkClicked(int x, int y);
void onAuthorLinkClicked(int x, int y);
void onHeaderMouseDown(int x, int y);
