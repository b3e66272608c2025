/*
 * Collects a response body of at most limit_ bytes in one of two layouts. When expect announces a
 * size before any data, the body goes straight into one string or byte array of the asked form,
 * which takeText or takeBytes then moves out without a copy; otherwise, or once data outgrows the
 * announcement, it goes into a list of blocks that gather joins at the end. Writers call reserve
 * for room, fill it and commit the count written; append does both, and each take empties the
 * buffer.
 */
#include "http/body_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Blocks grow with the body, from a page to a MiB: few blocks for a large body, little
// spare room for a small one.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t(1) << 20;

template <class Whole>
std::uint8_t* roomIn(Whole& whole, std::size_t used, std::size_t size) {
  whole.resize(used + size);  // within the capacity made for it: no copy
  return reinterpret_cast<std::uint8_t*>(whole.data()) + used;
}
}  // namespace

// Ignored after any data, on a second call, for zero or for more than limit_; the body then goes
// to blocks.
void BodyBuffer::expect(std::size_t size, Form form) {
  if (size_ > 0 || whole_ || size == 0 || size > limit_) return;
  whole_ = true;
  form_ = form;
  if (form == Form::text) wholeText_.reserve(size);
  else wholeBytes_.reserve(size);
}

void BodyBuffer::toBlocks() {
  Block block;
  block.capacity = std::max(size_, kFirstBlock);
  block.data.reset(new std::uint8_t[block.capacity]);
  block.used = size_;
  if (size_ > 0) {
    std::memcpy(block.data.get(),
                form_ == Form::text ? static_cast<const void*>(wholeText_.data())
                                    : static_cast<const void*>(wholeBytes_.data()),
                size_);
  }
  GbkText().swap(wholeText_);
  ByteArray().swap(wholeBytes_);
  whole_ = false;
  blocks_.push_back(std::move(block));
}

std::uint8_t* BodyBuffer::reserve(std::size_t size) {
  // Written so size_ + size cannot wrap: with limit_ 100 and size_ 90, an 11-byte request gets
  // null.
  if (size > limit_ - size_) return nullptr;
  if (whole_) {
    const std::size_t capacity =
        form_ == Form::text ? wholeText_.capacity() : wholeBytes_.capacity();
    if (capacity - size_ >= size)
      return form_ == Form::text ? roomIn(wholeText_, size_, size) : roomIn(wholeBytes_, size_, size);
    // Room past the announced size, for a read that normally finds the end.
    beyond_.reset(new std::uint8_t[size]());
    return beyond_.get();
  }
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
    // New blocks match the body so far within 4 KiB to 1 MiB: at 10000 bytes the next holds at
    // least 10000, at 3 MiB it holds 1 MiB unless the request is larger.
    const std::size_t grown = std::clamp(size_, kFirstBlock, kLargestBlock);
    Block block;
    block.capacity = std::max(size, grown);
    block.data.reset(new std::uint8_t[block.capacity]);
    blocks_.push_back(std::move(block));
  }
  Block& last = blocks_.back();
  std::memset(last.data.get() + last.used, 0, size);
  return last.data.get() + last.used;
}

void BodyBuffer::commit(std::size_t size) {
  // Room past the announcement: nothing read drops it, bytes that fit the reserved capacity are
  // copied in, and more switch to blocks first.
  if (beyond_) {
    const auto bytes = std::move(beyond_);
    if (size == 0) return;
    const std::size_t capacity =
        form_ == Form::text ? wholeText_.capacity() : wholeBytes_.capacity();
    // More than was announced: from here on, blocks.
    if (capacity - size_ < size) toBlocks();
    std::memcpy(reserve(size), bytes.get(), size);
  }
  size_ += size;
  if (!whole_) {
    blocks_.back().used += size;
  } else if (form_ == Form::text) {
    wholeText_.resize(size_);
  } else {
    wholeBytes_.resize(size_);
  }
}

void BodyBuffer::release() {
  // Assigning an empty string would keep the capacity: swap it away.
  GbkText().swap(wholeText_);
  ByteArray().swap(wholeBytes_);
  blocks_.clear();
  beyond_.reset();
  whole_ = false;
  size_ = 0;
}

bool BodyBuffer::append(const void* data, std::size_t size) {
  if (size == 0) return true;
  std::uint8_t* room = reserve(size);
  if (!room) return false;
  std::memcpy(room, data, size);
  commit(size);
  return true;
}

// Copies at most count leading bytes and leaves the body in place.
GbkText BodyBuffer::head(std::size_t count) const {
  if (whole_) {
    const char* data = form_ == Form::text ? wholeText_.data()
                                           : reinterpret_cast<const char*>(wholeBytes_.data());
    return GbkText(data, std::min(count, size_));
  }
  GbkText out;
  for (const Block& block : blocks_) {
    if (out.size() >= count) break;
    out.append(reinterpret_cast<const char*>(block.data.get()),
               std::min(block.used, count - out.size()));
  }
  return out;
}

template <class Out>
Out BodyBuffer::gather() {
  Out out(size_, 0);
  if (whole_) {
    if (size_ > 0) {
      std::memcpy(out.data(),
                  form_ == Form::text ? static_cast<const void*>(wholeText_.data())
                                      : static_cast<const void*>(wholeBytes_.data()),
                  size_);
    }
  } else {
    std::size_t at = 0;
    for (Block& block : blocks_) {
      if (block.used > 0) std::memcpy(out.data() + at, block.data.get(), block.used);
      at += block.used;
      // Each block is freed once copied, so the old copy shrinks as the new one fills.
      block.data.reset();
    }
  }
  release();
  return out;
}

template <class Out>
Out BodyBuffer::take(Out& whole, Form form) {
  // Moves the string out only when the body is whole and in the asked form; otherwise copies
  // through gather.
  if (!whole_ || form_ != form) return gather<Out>();
  whole.resize(size_);  // room reserved for a read that brought nothing
  Out out = std::move(whole);
  release();
  return out;
}

ByteArray BodyBuffer::takeBytes() { return take(wholeBytes_, Form::bytes); }
GbkText BodyBuffer::takeText() { return take(wholeText_, Form::text); }
