// The code page 936 tables (the complete windows-936 table, read from ICU at build time),
// for codecs that convert character by character inside their own loops, such as the
// JSON reader and writer. code_page.h is the interface for whole texts.
#pragma once

#include <cstdint>

namespace codepage_detail {

// A byte of 0x80 or above and the byte after it: kGbkDecode[(lead - 0x80) << 8 | trail] is
// the character's UTF-16 unit (never ASCII, never a surrogate), or U+FFFD when the pair is
// no code. Every code decodes to a unit that encodes back to the same two bytes.
extern const std::uint16_t kGbkDecode[0x80 * 0x100];
// A UTF-16 unit's two-byte code (lead << 8 | trail), or 0 when the table has none.
extern const std::uint16_t kGbkEncode[0x10000];

inline constexpr char16_t kGbkNoCode = 0xFFFD;

}  // namespace codepage_detail
