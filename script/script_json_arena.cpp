/*
 * Hands out memory for the JSON tree by moving a cursor through chunks, and takes blocks back into
 * free lists, one for each multiple of 8 bytes up to kLargeBlock. A block above kLargeBlock gets
 * its own allocation, kept on a doubly linked list so it can be freed alone. release must be given
 * the size the block was allocated with, because that size picks its list or marks it as large.
 * freeAll, run by the destructor and before a move assignment, returns every chunk and large block
 * at once.
 */
#include <new>
#include <utility>

#include "script/detail/json_arena.h"

namespace script::detail {

// Chunks grow from 1 KiB to 64 KiB: a small reply holds little, a large one needs few.
struct Arena::Chunk {
  Chunk* next;
};

struct Arena::Large {
  Large* previous;
  Large* next;
  // Includes the header, so held_ falls by exactly the amount that was added.
  std::size_t bytes;
};

namespace {

constexpr std::size_t kFirstChunk = 1024;
constexpr std::size_t kLastChunk = 64 * 1024;

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
constexpr std::size_t roundUp(std::size_t bytes) { return (bytes + 7) & ~std::size_t{7}; }

// A free block: the next free block of its size.
struct FreeBlock {
  FreeBlock* next;
};

}  // namespace

Arena::~Arena() { freeAll(); }

Arena::Arena(Arena&& other) noexcept { *this = std::move(other); }

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    freeAll();
    cursor_ = std::exchange(other.cursor_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    chunks_ = std::exchange(other.chunks_, nullptr);
    large_ = std::exchange(other.large_, nullptr);
    nextChunk_ = std::exchange(other.nextChunk_, 0);
    held_ = std::exchange(other.held_, 0);
    free_ = std::exchange(other.free_, {});
  }
  return *this;
}

void Arena::freeAll() noexcept {
  for (Chunk* chunk = chunks_; chunk;) {
    Chunk* next = chunk->next;
    ::operator delete(chunk);
    chunk = next;
  }
  for (Large* large = large_; large;) {
    Large* next = large->next;
    ::operator delete(large);
    large = next;
  }
  chunks_ = nullptr;
  large_ = nullptr;
  cursor_ = limit_ = nullptr;
  held_ = 0;
  free_ = {};
}

void* Arena::allocateSlow(std::size_t bytes) {
  if (bytes > kLargeBlock) return allocateLarge(bytes);
  // Expects bytes to be a multiple of 8 and at least 8: 8 uses list 0 and 16 uses list 1.
  std::size_t cls = bytes / 8 - 1;
  if (void* head = free_[cls]) {
    free_[cls] = static_cast<FreeBlock*>(head)->next;
    return head;
  }
  if (static_cast<std::size_t>(limit_ - cursor_) >= bytes) {
    void* block = cursor_;
    cursor_ += bytes;
    return block;
  }
  return fromNewChunk(bytes);
}

void* Arena::fromNewChunk(std::size_t bytes) {
  std::size_t size = nextChunk_ == 0 ? kFirstChunk : nextChunk_;
  while (size - sizeof(Chunk) < bytes) size *= 2;
  auto* chunk = static_cast<Chunk*>(::operator new(size));
  chunk->next = chunks_;
  chunks_ = chunk;
  held_ += size;
  // Each chunk plans the next one at twice its size, capped at 64 KiB: 1, 2, 4 ... 64, 64 KiB.
  nextChunk_ = size < kLastChunk ? size * 2 : kLastChunk;
  // What is left of the old chunk is kept for smaller blocks.
  if (cursor_ != limit_) recycle(cursor_, static_cast<std::size_t>(limit_ - cursor_));
  char* start = reinterpret_cast<char*>(chunk) + roundUp(sizeof(Chunk));
  cursor_ = start + bytes;
  limit_ = reinterpret_cast<char*>(chunk) + size;
  return start;
}

void* Arena::allocateLarge(std::size_t bytes) {
  constexpr std::size_t header = roundUp(sizeof(Large));
  auto* large = static_cast<Large*>(::operator new(header + bytes));
  large->previous = nullptr;
  large->next = large_;
  large->bytes = header + bytes;
  if (large_) large_->previous = large;
  large_ = large;
  held_ += large->bytes;
  return reinterpret_cast<char*>(large) + header;
}

void Arena::release(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  bytes = roundUp(bytes == 0 ? 1 : bytes);
  if (bytes > kLargeBlock) {
    // Steps back over the header to reach the list entry, which is unlinked in constant time.
    auto* large = reinterpret_cast<Large*>(static_cast<char*>(block) - roundUp(sizeof(Large)));
    if (large->previous) {
      large->previous->next = large->next;
    } else {
      large_ = large->next;
    }
    if (large->next) large->next->previous = large->previous;
    held_ -= large->bytes;
    ::operator delete(large);
    return;
  }
  // The block allocated last in the current chunk is undone by moving the cursor back, so no free
  // list is needed for it.
  if (static_cast<char*>(block) + bytes == cursor_) {
    cursor_ = static_cast<char*>(block);
    return;
  }
  recycle(block, bytes);
}

// `bytes` is a multiple of 8 up to kLargeBlock: a chunk's rest is less than the block
// that did not fit in it.
void Arena::recycle(void* block, std::size_t bytes) noexcept {
  std::size_t cls = bytes / 8 - 1;
  auto* free = static_cast<FreeBlock*>(block);
  free->next = static_cast<FreeBlock*>(free_[cls]);
  free_[cls] = free;
}

}  // namespace script::detail
