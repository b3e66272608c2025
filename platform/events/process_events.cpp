/*
 * Keeps one optional event-loop routine in an atomic pointer; processEvents runs it when set.
 */
#include "platform/events/process_events.h"

#include <atomic>

namespace {
std::atomic<void (*)()> handler{nullptr};
}

void processEvents() {
  if (auto run = handler.load(std::memory_order_acquire)) run();
}

void setProcessEventsHandler(void (*run)()) { handler.store(run, std::memory_order_release); }
