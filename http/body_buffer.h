// The body of one response as it is read. When the response names its length, the body is
// read straight into one piece of that size, which is handed over without a copy. When it
// does not, the body is kept in blocks, so that growing never copies what arrived, and
// gathered into one piece once it has ended.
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
  enum class Form { text, bytes };
  explicit BodyBuffer(std::size_t limit = kMaxBodyBytes) : limit_(limit) {}

  // The body will be `size` bytes and is wanted in this form: room for it is made at once.
  // Only before the first byte and up to the limit.
  void expect(std::size_t size, Form form);

  // Room for `size` more bytes at the end, zeroed; null when the body would pass the limit
  // (kMaxBodyBytes unless given). The bytes written there count once commit() names them.
  std::uint8_t* reserve(std::size_t size);
  void commit(std::size_t size);
  // Appends bytes; false when the body would pass the limit (nothing is added then).
  bool append(const void* data, std::size_t size);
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
  Out gather();
  template <class Out>
  Out take(Out& whole, Form form);
  void toBlocks();
  void release();

  std::size_t limit_;
  // One piece of the announced size, or blocks.
  bool whole_ = false;
  // Room asked for past the announced size; it turns into blocks only if bytes come.
  std::unique_ptr<std::uint8_t[]> beyond_;
  Form form_ = Form::text;
  GbkText wholeText_;
  ByteArray wholeBytes_;
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};
