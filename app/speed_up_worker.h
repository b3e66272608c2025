// The worker thread that runs one speed-up and writes its outcome on the result button.
#pragma once

#include <cstdint>

// The thread's routine; the parameter is not read.
void workerEntry(std::intptr_t parameter);

// One speed-up. Not wired to the service yet: the result button stays empty.
void runSpeedUp();
