// The slide of the tab control when a new page shows. The tween that drives it is not
// wired in yet: these are the places it plugs into.
#pragma once

// At start, before the window: builds the one global tween.
void buildGlobalTween();
// At program end (registered by the start routine): destroys it.
void destroyGlobalTween();
// Starts the slide of the tab control from the right edge to its place.
void tabSlide();
