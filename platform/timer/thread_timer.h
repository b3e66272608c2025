// Thread timers without a window: a period in milliseconds and a timer procedure that
// the setting thread's message loop calls on every tick.
//
// - A timer belongs to the thread that set it: its ticks run on that thread's event loop
//   (for the program, the UI thread), and only that thread can kill it.
// - The procedure is called as procedure(window, message, id, tickCount): window is
//   always null (there is none), message is timerMessage, id the timer's id and
//   tickCount the milliseconds of a monotonic clock, cut to 32 bits.
// - Ids are never 0 and are not handed out again once their timer is killed, so a
//   stale id kills nothing.
// - The procedure may kill its own timer or set new ones while it runs.
#pragma once

#include <cstdint>

using WindowHandle = void*;
using TimerId = std::uint32_t;
using TimerProcedure = void (*)(WindowHandle window, std::uint32_t message, std::uintptr_t id,
                                std::uint32_t tickCount);

// The message number handed to every timer procedure; callers need not look at it.
inline constexpr std::uint32_t timerMessage = 1;

// Starts a periodic timer on the calling thread and returns its id, or 0 when none could
// be made: no procedure, or no event loop on this thread (no application object, or a
// thread that is not a Qt thread). Periods are clamped to 1 .. 2^31 - 1 ms, so a period
// that came from a negative signed number gives the longest period, not a busy timer.
TimerId setTimer(std::uint32_t periodMs, TimerProcedure procedure);

// Stops a timer that the calling thread set. False when the id is not one of its running
// timers (0, already killed, or set by another thread).
bool killTimer(TimerId id);
