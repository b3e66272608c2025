// The codecs behind code_page.h: code page 936 over its complete table, and UTF-8. Each
// runs once over its input (linear on any input, invalid or not) and has a length pass,
// so a caller can size its buffer first and write straight into it.
//
// A writing pass gets the room of its buffer and gives the output's length. With room for
// one unit per input byte (decoders) or for the longest output of every unit (encoders:
// 2 bytes for GBK, 3 for UTF-8) it stores ASCII runs a whole block at a time and may leave
// bytes past the output, within the room; with less it writes the output only. The UTF-8
// codecs need room for the whole output; the GBK codecs check it as they go, writing no
// further than the room and giving kTooSmall when the output does not fit, so that one
// pass both converts and finds a buffer too small.
#pragma once

#include <cstddef>
#include <string_view>

namespace codepage_detail {

inline constexpr std::size_t kTooSmall = static_cast<std::size_t>(-1);

// GBK to UTF-16. A byte below 0x80 is one character. A byte of 0x80 or above and the
// byte after it are one character, as the text operations step over them: the code
// point of the pair, or one U+FFFD when the pair is no code. A byte of 0x80 or above at
// the end, or before a zero byte (which always stays a character of its own, so a
// terminator is never swallowed), is one U+FFFD.
// `widest`: with the widest instructions the processor has; false for the baseline ones
// (which a test compares).
std::size_t gbkDecodedLength(std::string_view gbk, bool widest = true);
std::size_t decodeGbk(std::string_view gbk, char16_t* out, std::size_t room);

// UTF-16 to GBK: ASCII as it is, a character of the table as its two bytes, anything
// else as "?" (a surrogate pair as one "?").
std::size_t gbkEncodedLength(std::u16string_view units);
std::size_t encodeGbk(std::u16string_view units, char* out, std::size_t room);

// UTF-8 to UTF-16: a byte that does not begin a well-formed sequence (overlong, a
// surrogate, beyond U+10FFFF, cut short) is one U+FFFD, and decoding goes on at the
// next byte.
std::size_t utf8DecodedLength(std::string_view utf8);
std::size_t decodeUtf8(std::string_view utf8, char16_t* out, std::size_t room);

// UTF-16 to UTF-8; a lone surrogate becomes "?".
std::size_t utf8EncodedLength(std::u16string_view units);
std::size_t encodeUtf8(std::u16string_view units, char* out, std::size_t room);

}  // namespace codepage_detail
