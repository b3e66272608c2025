// The slide of the tab control: each time a new page shows, the whole tab control comes
// in from the right edge of the window and settles at its place like a spring.
#pragma once

// At start, before the window: builds the one global tween.
void buildGlobalTween();
// At program end (registered by the start routine): destroys it, stopping its timer.
void destroyGlobalTween();
// Starts the slide (600 -> 0, spring curve, 10 ms ticks over 400 ms). A start while a
// slide runs is refused by the tween and changes nothing.
void tabSlide();
// Whether a slide is under way.
bool tabSlideRunning();
// The tween's value callback: moves the tab control; the percent is not used.
void onTabSlide(double value, double percent);
// Writes the tab control's left edge: the value truncated toward zero.
void setTabLeft(double value);
