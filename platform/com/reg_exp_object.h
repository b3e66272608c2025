// The class "VBScript.RegExp": an ECMAScript-style regular-expression engine over
// PCRE2's 16-bit library.
//
// Members (names without regard to letter case):
//   RegExp:          Pattern (text), IgnoreCase, Multiline, Global (booleans, all false
//                    at first); Execute(subject) -> match collection; Replace(subject,
//                    replacement) -> text; Test(subject) -> boolean.
//   match collection: Count; Item(index from 0) -> match.
//   match:           Value, FirstIndex (0-based, in UTF-16 characters), Length, SubMatches.
//   sub-matches:     Count; Item(index from 0) -> the group's text, or an empty variant
//                    when the group took no part in the match.
//
// Dialect: "." is any character but a line feed; \w, \d, \s and \b are ASCII only;
// "$" without Multiline matches only at the very end; Multiline makes "^" and "$" match
// at line feeds; a global scan steps one character past an empty match. Replacement
// texts take $1 to $99, $&, $`, $' and $$ as ECMAScript does.
//
// Each match attempt runs under match, depth and heap limits; hitting one makes the
// whole Execute, Replace or Test fail (the caller then sees the default result).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/com/com_object.h"

std::shared_ptr<ComObject> makeRegExpObject();

// The engine settings, so that measurements can drive PCRE2 the same way directly.
struct RegExpEngineSettings {
  std::uint32_t compileOptions;  // for pcre2_compile_16
  std::uint32_t newline;         // for pcre2_set_newline_16
  std::uint32_t matchLimit;
  std::uint32_t depthLimit;
  std::uint32_t heapLimitKiB;
};
RegExpEngineSettings regExpEngineSettings(bool ignoreCase, bool multiline);
