// JSON text in and out of the document tree, and the text and number forms of a value.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/gbk_text.h"
#include "script/detail/json_value.h"

namespace script::detail {

// GBK text (up to its first zero byte) as the tree's UTF-8: a view of `gbk` itself when
// it is all ASCII, else of `storage`, which holds the conversion. One pass: a two-byte
// code becomes its character, any other byte of 0x80 or above with the byte after it
// (or alone at the end) U+FFFD.
std::string_view utf8FromGbkText(std::string_view gbk, std::string& storage);
std::string utf8FromGbkText(std::string_view gbk);
// The tree's UTF-8 to GBK text, cut at its first zero character as every GbkText is. One
// pass: a character the table lacks becomes "?" (a surrogate pair, or a lone high and a
// lone low surrogate side by side, one "?").
GbkText gbkFromTreeText(std::string_view utf8);
GbkText gbkFromTreeText(std::string&& utf8);

// A text given to be stored as a string (up to its first zero byte): kept in GBK when all
// of its characters are ASCII or codes of the table, else converted to UTF-8.
Value makeStringFromGbk(Arena& arena, std::string_view gbk);

enum class ReadOutcome {
  value,    // one JSON value was read
  empty,    // empty text or only white space: no value
  notJson,  // anything else
};

// Reads one JSON value (ECMA-404; any value at the top level) from well-formed UTF-8
// into `arena`. On `value`, `out` holds it; otherwise `out` is untouched and what was
// read is given back to the arena. A repeated member name takes the later value and
// keeps the earlier place. The text is never run as anything but JSON.
ReadOutcome readJson(std::string_view utf8, Arena& arena, Value& out);
// The same from GBK text up to its first zero byte, as if it were converted to UTF-8
// first (utf8FromGbkText); strings of codes only keep their GBK bytes. `bytesRead` (when
// given) tells how far a value reached.
ReadOutcome readGbkJson(std::string_view gbk, Arena& arena, Value& out, std::size_t* bytesRead = nullptr);

// The JSON text of a value (empty for no value), appended to `out` in UTF-8, or in GBK
// as if the UTF-8 text were converted (gbkFromTreeText).
void writeJson(const Value& value, std::string& out);
void writeGbkJson(const Value& value, std::string& out);

// ECMAScript Number-to-String form ("1000", "0.5", "1e+21"; minus zero "0"; non-finite
// "null").
void appendJsNumber(double number, std::string& out);

// The plain text of a leaf value in GBK, up to its first zero character (true "-1", false
// "0", integral 32-bit numbers as digits, other numbers with 15 significant digits, no
// text for the rest).
GbkText plainText(const Value& value);

// The number of a value (a string read as a number, 0 when it spells none; true -1).
double numberOf(const Value& value);

// A double written with 13 significant digits and read back.
double roundTo13Digits(double number);

}  // namespace script::detail
