// The memory of one document: its nodes and texts come from chunks that are freed all
// at once with the document, so reading a reply costs a pointer bump per node and
// dropping it costs one free per chunk.
//
// A document can also change for as long as it lives, so a block that a write gives
// up is kept on a free list of its size (a multiple of 8) and handed out again for the
// same size. Blocks above kLargeBlock are allocations of their own and go back to the
// system when released, whose heap joins freed neighbours: sized classes without that
// would leave a loop that rewrites members with texts of changing sizes holding ever
// more pieces of the wrong size. So a loop of rewrites settles within the bytes it
// holds plus at most one free block of each small size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace script::detail {

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // A block of at least `bytes` (rounded up to 8), aligned to 8. Never null; throws
  // std::bad_alloc as operator new does.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + 7 + (bytes == 0)) & ~std::size_t{7};
    // Reading a text: nothing freed yet, and room left in the chunk.
    if (bytes <= kLargeBlock && !free_[bytes / 8 - 1] &&
        static_cast<std::size_t>(limit_ - cursor_) >= bytes) [[likely]] {
      void* block = cursor_;
      cursor_ += bytes;
      return block;
    }
    return allocateSlow(bytes);
  }
  // Gives back a block from allocate() with the size it was asked for.
  void release(void* block, std::size_t bytes) noexcept;

  // Bytes taken from the system, chunks and large blocks together.
  std::size_t bytesHeld() const noexcept { return held_; }

  static constexpr std::size_t kLargeBlock = 512;

 private:
  struct Chunk;
  struct Large;

  static constexpr std::size_t kClasses = kLargeBlock / 8;  // 8, 16, ... 512 bytes

  void* allocateSlow(std::size_t bytes);
  void* fromNewChunk(std::size_t bytes);
  void* allocateLarge(std::size_t bytes);
  void recycle(void* block, std::size_t bytes) noexcept;
  void freeAll() noexcept;

  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  Chunk* chunks_ = nullptr;
  Large* large_ = nullptr;
  std::size_t nextChunk_ = 0;
  std::size_t held_ = 0;
  std::array<void*, kClasses> free_{};
};

}  // namespace script::detail
