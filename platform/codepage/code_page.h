// Code-page conversion between multi-byte texts and UTF-16. Code page 936 runs over the
// complete windows-936 table (ICU's, compiled in at build time); UTF-8 has a codec of its
// own; other charsets go through iconv. Every conversion is linear in its input, whatever
// the input holds.
//
// The two calls have the shape of the system calls they stand in for: with no output
// buffer (or an output size of 0) they give the size the output needs; with a buffer
// they fill it and give the number of units written; 0 on failure (an unknown code page,
// a buffer too small, bad arguments). Code page 936 converts into a buffer in one pass,
// checking the room as it writes: a buffer too small may then hold the part of the output
// that fitted, as the system calls leave it.
//
// Invalid input is not a failure: a byte sequence that is not valid in the code page
// becomes U+FFFD, and a character the code page lacks (or a lone surrogate) becomes "?".
//
// GBK is read as the text operations read it (gbk_text.h): a byte of 0x80 or above and
// the byte after it are one character, which becomes its code point, or one U+FFFD when
// the pair is no code; a byte of 0x80 or above at the end, or before a zero byte, is one
// U+FFFD (a zero byte always stays a character of its own). So the one-byte codes 0x80
// (U+20AC) and 0xFF (U+F8F5) of the windows table do not exist here: read as lead bytes,
// they could never stand alone in a text, and those two characters become "?" in GBK.
// Every two-byte code of the table (user-defined areas included, as private-use
// characters) converts both ways.
#pragma once

#include <string>
#include <string_view>

inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kWcCompositeCheck = 0x200;

// `length` -1 reads up to and including the terminating zero byte, whose zero unit is
// then part of the output and of the count.
int multiByteToWideChar(unsigned codePage, unsigned flags, const char* text, int length,
                        char16_t* out, int outSize);

// `count` -1 reads up to and including the terminating zero unit. `defaultChar` and
// `usedDefault` are accepted for the call's shape; the replacement is always "?".
int wideCharToMultiByte(unsigned codePage, unsigned flags, const char16_t* units, int count,
                        char* out, int outSize, const char* defaultChar = nullptr,
                        bool* usedDefault = nullptr);

// Whole-text conveniences over the two calls.
std::u16string gbkToUtf16(std::string_view gbk);
// The same straight into a caller's buffer of `room` units, which gbk.size() units always
// suffice for; gives the number of units written.
std::size_t gbkToUtf16(std::string_view gbk, char16_t* out, std::size_t room);
std::string utf16ToGbk(std::u16string_view units);

// The program's fixed texts are written in UTF-8 in the source and converted once.
std::string gbkFromUtf8(std::string_view utf8);
std::string utf8FromGbk(std::string_view gbk);

// Bytes in any charset iconv knows (a page's declared charset) to UTF-16, through iconv
// and its tables whatever the name (gbkToUtf16 is code page 936's complete table); false
// when the charset is unknown. A byte the charset rejects, or a sequence cut off at the
// end, becomes one U+FFFD per byte.
bool charsetToUtf16(std::string_view charset, std::string_view bytes, std::u16string& out);
