// UTF-8 steps and byte scans shared by the JSON reader, writer and text conversions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace script::detail {

// Eight bytes at a time: a flag in the high bit of every byte that is zero. Only the
// lowest flag is exact (a borrow may flag bytes above it), so scans use only that one.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
inline std::uint64_t zeroBytes(std::uint64_t word) { return (word - kEachByte) & ~word & kHighBits; }
// Bytes below `limit` (at most 0x80), flagged the same way.
inline std::uint64_t bytesBelow(std::uint64_t word, unsigned limit) {
  return (word - kEachByte * limit) & ~word & kHighBits;
}

inline std::string_view untilZero(std::string_view text) {
  std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// Eight bytes at a time: most texts are ASCII, and a megabyte is read twice per parse.
inline bool isAscii(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::uint64_t high = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; p < end; ++p) high |= static_cast<unsigned char>(*p);
  return (high & kHighBits) == 0;
}

// One character as UTF-8 at `out`; returns the end. Surrogates too: a lone one is kept
// as it is.
inline char* putUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

inline void appendUtf8(char32_t cp, std::string& out) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(putUtf8(cp, bytes) - bytes));
}

// Decodes one character of the tree's UTF-8 at `i` and steps past it. The tree only
// holds what it was given as well-formed text, but a truncated sequence still decodes
// to U+FFFD rather than reading past the end.
inline char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if (lead < 0xC0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  i += length;
  return cp;
}

}  // namespace script::detail
