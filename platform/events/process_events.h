// Lets a long routine hand control back to the UI thread's event loop between its steps.
//
// The window run time installs the handler when it starts; without one (no window, as
// in the library's own tests) the call does nothing. The handler decides which threads
// it serves: the run time's handles the UI thread's queue and ignores other threads.
#pragma once

void processEvents();

// Installs the routine processEvents runs; null removes it.
void setProcessEventsHandler(void (*handler)());
