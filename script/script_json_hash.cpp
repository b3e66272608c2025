/*
 * Hashes member names with a 64-bit function in the manner of SipHash, keyed by two words drawn
 * once per process from std::random_device, so the same name hashes differently from run to run.
 * Each full 8-byte word goes through one round. The remaining bytes and the low byte of the length
 * form a last word, and three more rounds follow.
 */
#include <cstdint>
#include <cstring>
#include <random>

#include "script/detail/json_hash.h"

namespace script::detail {

namespace {

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

const SipKey& sipKey() {
  static const SipKey key = [] {
    std::random_device random;
    // random() gives an unsigned int, so two draws are combined to fill 64 bits.
    auto draw = [&] { return (std::uint64_t{random()} << 32) ^ random(); };
    return SipKey{draw(), draw()};
  }();
  return key;
}

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

}  // namespace

std::size_t hashName(std::string_view name) noexcept {
  const SipKey& key = sipKey();
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ key.k0;
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ key.k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ key.k0;
  std::uint64_t v3 = 0x7465646279746573ULL ^ key.k1;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  std::size_t size = name.size();
  std::size_t whole = size - size % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, name.data() + i, 8);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // For an 11-byte name, bytes 8 to 10 fill the low three bytes and 11 goes into the top byte.
  std::uint64_t last = std::uint64_t{size & 0xFF} << 56;
  for (std::size_t i = whole; i < size; ++i) {
    last |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i - whole));
  }
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
}

}  // namespace script::detail
