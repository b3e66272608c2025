/*
 * Keeps a separate count on each thread: CoInitialize raises it, and CoUninitialize lowers it but
 * never below 0.
 */
#include "platform/com/com_apartment.h"

namespace {
thread_local int initCount = 0;
}

bool CoInitialize(void* reserved) {
  if (reserved != nullptr) return false;
  ++initCount;
  return true;
}

void CoUninitialize() {
  if (initCount > 0) --initCount;
}

int comInitCount() { return initCount; }
