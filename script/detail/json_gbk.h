// GBK steps shared by the JSON reader, the writer and the text conversions. GBK is read
// as the code page reads it: a byte of 0x80 or above and the byte after it are one
// character (gbk_tables.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/codepage/gbk_tables.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

// Whether a lead byte and the byte after it are a code of the table: every pair of a lead
// 81..FE and a trail 40..FE but 7F is one (the table is checked to be exactly those).
inline bool isGbkCode(unsigned char lead, unsigned char trail) {
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// The end of the run of codes that starts at `p`; it stops before anything else: a byte
// below 0x80, or a pair that is no code (a lone byte at the end among them). Sixteen
// bytes at a time while all of them are 81..FE, which are then eight codes.
inline const char* gbkCodesEnd(const char* p, const char* end) {
  // A byte is 81..FE when it has its high bit and is neither 80 nor FF.
  auto outside = [](std::uint64_t w) {
    return (~w & kHighBits) | zeroBytes(w ^ (kEachByte * 0x80)) | zeroBytes(~w);
  };
  while (end - p >= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    if (outside(a) | outside(b)) break;
    p += 16;
  }
  while (end - p >= 2 && isGbkCode(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]))) {
    p += 2;
  }
  return p;
}

// The first byte of 0x80 or above at or after `i`, or the end.
inline std::size_t nextHighByte(std::string_view text, std::size_t i) {
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (std::uint64_t high = word & kHighBits) return i + (std::countr_zero(high) >> 3);
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// Whether every character of `gbk` is ASCII or a code of the table.
inline bool isGbkCodesOnly(std::string_view gbk) {
  const char* end = gbk.data() + gbk.size();
  for (std::size_t i = nextHighByte(gbk, 0); i < gbk.size(); i = nextHighByte(gbk, i)) {
    const char* codes = gbkCodesEnd(gbk.data() + i, end);
    if (codes == gbk.data() + i || (codes < end && static_cast<unsigned char>(*codes) >= 0x80)) return false;
    i = static_cast<std::size_t>(codes - gbk.data());
  }
  return true;
}

// The character `cp` decoded from the tree's UTF-8 `text` (which goes on at `i`) written
// at `out` in GBK as the code page encodes its UTF-16 units: its two bytes, or "?" where
// the table has none. A surrogate pair (a character beyond U+FFFF, or a lone high and a
// lone low surrogate side by side, whose low half `i` then steps past) is one "?".
inline char* putGbkCharacter(char32_t cp, std::string_view text, std::size_t& i, char* at) {
  if (cp < 0x80) {
    *at++ = static_cast<char>(cp);  // only from an over-long form, which the tree never holds
    return at;
  }
  if (cp >= 0xD800 && cp < 0xDC00 && i < text.size()) {
    std::size_t next = i;
    char32_t low = decodeUtf8(text, next);
    if (low >= 0xDC00 && low < 0xE000) i = next;
  }
  std::uint16_t code = cp < 0x10000 ? codepage_detail::kGbkEncode[cp] : 0;
  if (code == 0) {
    *at++ = '?';
    return at;
  }
  *at++ = static_cast<char>(code >> 8);
  *at++ = static_cast<char>(code & 0xFF);
  return at;
}

}  // namespace script::detail
