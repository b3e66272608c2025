// The body of one response as it is read: kept in blocks, so that growing never copies
// what arrived, and handed over in one piece of exactly its size, each block freed as soon
// as it is copied. So a body of n bytes never takes much more than n bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/text/gbk_text.h"

// The most body bytes one request routine call keeps (64 MiB). A longer body fails the
// call as a broken body does.
inline constexpr std::size_t kMaxBodyBytes = std::size_t(64) << 20;

class BodyBuffer {
 public:
  // Room for `size` more bytes at the end; false when the body would pass kMaxBodyBytes.
  // The bytes written there count once commit() names them.
  std::uint8_t* reserve(std::size_t size);
  void commit(std::size_t size);
  // Appends bytes; false when the body would pass kMaxBodyBytes (nothing is added then).
  bool append(const std::uint8_t* data, std::size_t size);
  std::size_t size() const { return size_; }
  // A copy of the first bytes, at most `count`.
  GbkText head(std::size_t count) const;

  // The body in one piece, as bytes or as text (bytes and all, zero bytes included); the
  // buffer is empty afterwards.
  ByteArray takeBytes();
  GbkText takeText();

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0, used = 0;
  };
  template <class Out>
  Out take();

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};
