// Counts what a test program takes from the heap through operator new, where the project's
// containers get their memory (libraries that call malloc themselves are not counted).
// Include it in exactly one source file of a test program: it replaces the program's
// global operator new and delete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace counted_heap {

inline std::atomic<std::size_t> allocated{0};  // bytes asked for, in all
inline std::atomic<std::size_t> live{0};       // bytes held now
inline std::atomic<std::size_t> peak{0};       // the most held since resetPeak()
inline std::atomic<std::size_t> largest{0};    // the largest block since resetPeak()

// Starts a new peak and largest block from what is held now.
inline void resetPeak() {
  peak = live.load();
  largest = 0;
}

// Raises `high` to `value` if it is lower.
inline void raise(std::atomic<std::size_t>& high, std::size_t value) {
  std::size_t seen = high.load();
  while (value > seen && !high.compare_exchange_weak(seen, value)) {
  }
}

// Each block carries its size in front, so a delete without one knows it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

inline void* take(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  allocated += size;
  raise(peak, live += size);
  raise(largest, size);
  return static_cast<char*>(block) + kHeader;
}

inline void give(void* pointer) noexcept {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  live -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace counted_heap

void* operator new(std::size_t size) { return counted_heap::take(size); }
void* operator new[](std::size_t size) { return counted_heap::take(size); }
void operator delete(void* pointer) noexcept { counted_heap::give(pointer); }
void operator delete[](void* pointer) noexcept { counted_heap::give(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_heap::give(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_heap::give(pointer); }
