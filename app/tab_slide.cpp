#include "app/tab_slide.h"

// Until the tween is wired in, the pages switch in place.
void buildGlobalTween() {}

void destroyGlobalTween() {}

void tabSlide() {}
