// Code-page conversion between multi-byte texts and UTF-16, over iconv.
//
// The two calls have the shape of the system calls they stand in for: with no output
// buffer (or an output size of 0) they give the size the output needs; with a buffer
// they fill it and give the number of units written; 0 on failure (an unknown code page,
// a buffer too small, bad arguments).
//
// Invalid input is not a failure: a byte sequence that is not valid in the code page
// becomes U+FFFD, and a character the code page lacks (or a lone surrogate) becomes "?".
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
std::string utf16ToGbk(std::u16string_view units);

// The program's fixed texts are written in UTF-8 in the source and converted once.
std::string gbkFromUtf8(std::string_view utf8);
std::string utf8FromGbk(std::string_view gbk);

// Bytes in any charset iconv knows (a page's declared charset) to UTF-16; false when
// the charset is unknown.
bool charsetToUtf16(std::string_view charset, std::string_view bytes, std::u16string& out);
