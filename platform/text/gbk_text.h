// Texts of the program: GBK (code page 936) byte strings, and the text operations
// every subsystem shares.
//
// Rules common to all operations:
// - positions and lengths count bytes; positions start at 1; a search that finds
//   nothing gives -1;
// - a byte of 0x80 or above and the byte after it form one two-byte character; a scan
//   begins at its start position, whatever byte stands there, and steps over one- and
//   two-byte characters from there, so it never matches inside a two-byte character;
// - only finding, replacing, lower-casing and comparing fold letter case, and only
//   for A to Z (a case-blind find or replace also folds the second byte of a two-byte
//   character; lower-casing leaves two-byte characters alone);
// - trimming removes only ASCII spaces (0x20) and full-width spaces (A1 A1);
// - positions are ints: in a text longer than INT_MAX bytes a search finds only
//   occurrences whose position fits in one (that start at or before byte INT_MAX), so
//   it never gives a wrapped, negative position; replacing and splitting, which give
//   back no position, take the whole text.
//
// Every operation is linear in its arguments' lengths, whatever bytes they hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A GBK text. An empty text is the same as no text. Texts made from bytes stop at the
// first zero byte, so a GbkText never holds one in practice.
using GbkText = std::string;

// A counted byte array: bodies, request data, wide (UTF-16) texts.
using ByteArray = std::vector<std::uint8_t>;

// A counted array of texts, as splitting makes it.
using TextArray = std::vector<GbkText>;

// Length in bytes.
int textLength(std::string_view text);

// First occurrence of `sought` at or after `start` (below 1 or not given: 1; beyond the
// last byte: nothing). An empty `sought` gives 1 when at least one byte lies from the
// start on, else -1.
int findText(std::string_view text, std::string_view sought, std::optional<int> start = {},
             bool ignoreCase = false);

// Last occurrence lying wholly before `start` (not given, or beyond the last byte: the
// whole text; 1 or less: nothing). An empty `sought` finds nothing.
int findTextReverse(std::string_view text, std::string_view sought, std::optional<int> start = {},
                    bool ignoreCase = false);

// Replaces occurrences of `sought` from left to right, beginning at `start` (the bytes
// before it are copied unchanged), at most `count` of them (not given: all; 0 or less:
// none). Each scan goes on after the inserted replacement, which is never rescanned.
// Letter case is ignored unless `caseSensitive` is true.
GbkText replaceText(std::string_view text, std::string_view sought,
                    std::string_view replacement = {}, std::optional<int> start = {},
                    std::optional<int> count = {}, bool caseSensitive = false);

// Splits at each exact occurrence of `separator` (not given: ","). An empty text gives no
// fields, an empty separator the whole text as one field. Empty fields stay, except an
// empty last one. At most `maximum` fields when given (0 or less: none).
TextArray splitText(std::string_view text, std::optional<std::string_view> separator = {},
                    std::optional<int> maximum = {});

// Byte-wise three-way comparison (<0, 0, >0); A to Z folded unless `caseSensitive`.
int compareText(std::string_view a, std::string_view b, bool caseSensitive);

// Exact byte equality; a missing text equals the empty one.
bool textEquals(std::string_view a, std::string_view b);

// Byte-counted cuts; they may cut a two-byte character in two. A count of 0 or less,
// or a mid start below 1 or beyond the last byte, gives the empty text; a count beyond
// the end is cut at the end.
GbkText textLeft(std::string_view text, int count);
GbkText textRight(std::string_view text, int count);
GbkText textMid(std::string_view text, int start, int count);

// Removes ASCII and full-width spaces at both ends (TAB, CR and LF stay).
GbkText trimSpaces(std::string_view text);

// Lowers A to Z; two-byte characters stay untouched.
GbkText lowerText(std::string_view text);

// "%d", "%.13g", and a byte array's bytes up to its first zero byte.
GbkText toText(int value);
GbkText toText(double value);
GbkText toText(const ByteArray& bytes);

// A text's bytes without the terminating zero.
ByteArray textToBytes(std::string_view text);
