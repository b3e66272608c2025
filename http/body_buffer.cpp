#include "http/body_buffer.h"

#include <algorithm>
#include <cstring>

namespace {
// Blocks grow with the body, from a page to a MiB: few blocks for a large body, little
// spare room for a small one.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t(1) << 20;
}  // namespace

std::uint8_t* BodyBuffer::reserve(std::size_t size) {
  if (size > kMaxBodyBytes - size_) return nullptr;
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
    const std::size_t grown = std::clamp(size_, kFirstBlock, kLargestBlock);
    Block block;
    block.capacity = std::max(size, grown);
    block.data.reset(new std::uint8_t[block.capacity]);
    blocks_.push_back(std::move(block));
  }
  Block& last = blocks_.back();
  return last.data.get() + last.used;
}

void BodyBuffer::commit(std::size_t size) {
  blocks_.back().used += size;
  size_ += size;
}

bool BodyBuffer::append(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  std::uint8_t* room = reserve(size);
  if (!room) return false;
  std::memcpy(room, data, size);
  commit(size);
  return true;
}

GbkText BodyBuffer::head(std::size_t count) const {
  GbkText out;
  for (const Block& block : blocks_) {
    if (out.size() >= count) break;
    out.append(reinterpret_cast<const char*>(block.data.get()),
               std::min(block.used, count - out.size()));
  }
  return out;
}

template <class Out>
Out BodyBuffer::take() {
  Out out(size_, 0);
  std::size_t at = 0;
  for (Block& block : blocks_) {
    if (block.used > 0) std::memcpy(&out[at], block.data.get(), block.used);
    at += block.used;
    block.data.reset();
  }
  blocks_.clear();
  size_ = 0;
  return out;
}

ByteArray BodyBuffer::takeBytes() { return take<ByteArray>(); }
GbkText BodyBuffer::takeText() { return take<GbkText>(); }
