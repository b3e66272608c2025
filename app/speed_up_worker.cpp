#include "app/speed_up_worker.h"

void workerEntry(std::intptr_t) { runSpeedUp(); }

void runSpeedUp() {}
