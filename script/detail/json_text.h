// JSON text in and out of the document tree, and the text and number forms of a value.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/gbk_text.h"
#include "script/detail/json_value.h"

namespace script::detail {

// GBK text (up to its first zero byte) as the tree's UTF-8: a view of `gbk` itself when
// it is all ASCII, else of `storage`, which holds the conversion.
std::string_view utf8FromGbkText(std::string_view gbk, std::string& storage);
std::string utf8FromGbkText(std::string_view gbk);
// The tree's UTF-8 to GBK text, cut at its first zero character as every GbkText is.
GbkText gbkFromTreeText(std::string_view utf8);
GbkText gbkFromTreeText(std::string&& utf8);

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

// The JSON text of a value (empty for no value), appended to `out` in UTF-8.
void writeJson(const Value& value, std::string& out);

// ECMAScript Number-to-String form ("1000", "0.5", "1e+21"; minus zero "0"; non-finite
// "null").
void appendJsNumber(double number, std::string& out);

// The plain text of a leaf value in UTF-8 (true "-1", false "0", integral 32-bit numbers
// as digits, other numbers with 15 significant digits, no text for the rest).
std::string plainText(const Value& value);

// The number of a value (a string read as a number, 0 when it spells none; true -1).
double numberOf(const Value& value);

// A double written with 13 significant digits and read back.
double roundTo13Digits(double number);

}  // namespace script::detail
