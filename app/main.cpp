/*
 * Runs programStart under the platform runtime and ends the process with its result.
 */
#include "app/speed_up_app.h"

int main() { endProcess(runProgram(programStart)); }
