// The class "VBScript.RegExp": an ECMAScript-style regular-expression engine over
// PCRE2's 16-bit library.
//
// Members (names without regard to letter case):
//   RegExp:          Pattern (text), IgnoreCase, Multiline, Global (booleans, all false
//                    at first); Execute(subject) -> match collection; Replace(subject,
//                    replacement) -> text; Test(subject) -> boolean.
//   match collection: Count; Item(index from 0) -> match.
//   match:           Value, FirstIndex (0-based, in UTF-16 units), Length, SubMatches.
//   sub-matches:     Count; Item(index from 0) -> the group's text, or an empty variant
//                    when the group took no part in the match.
//
// Dialect: ECMAScript pattern syntax without the "u" flag, on UTF-16 units
// (reg_exp_syntax.h has the details and the few places PCRE2 cannot follow). Kept from
// the engine this stands in for: "." is any unit but a line feed; \w, \d, \s and \b are
// ASCII only; Multiline makes "^" and "$" match at line feeds only. A global scan steps
// one unit past an empty match. Replacement texts take $1 to $99, $&, $`, $' and $$ as
// ECMAScript does ($<name> stays as written).
//
// Compiled patterns are cached process-wide by pattern and flags and shared by every
// thread; each object may be used by one thread at a time.
//
// Bounds. Whatever the pattern and subject, an Execute, Replace or Test fails (the caller
// sees the default result: an empty holder, empty text, false) instead of running on
// when it hits one of these:
// - match limit: 10,000,000 PCRE2 steps for one start position;
// - work budget: 2^28 steps per call (2^25 where PCRE2 has no JIT for the machine) for
//   the start positions that need more than a small first share (the share, up to
//   16,384 steps, shrinks as the subject grows);
// - back-reference budget: 2^28 UTF-16 units compared per call;
// - backtracking memory: 64 MiB (PCRE2's heap limit, or the JIT stack of the thread),
//   nesting 1,000,000 deep;
// - kMaxMatchTableOffsets: an Execute whose matches need more start/end offsets (two per
//   match and two per group of each match) fails;
// - kMaxReplaceUnits: a Replace whose result would be longer (in UTF-16 units) fails;
// - a 5-second deadline, a last guard that the budgets above should never leave to act.
// The same call on the same input gives the same result every time, except past the
// deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/com/com_object.h"

constexpr std::size_t kMaxMatchTableOffsets = std::size_t{1} << 23;  // 32 MiB of offsets
constexpr std::size_t kMaxReplaceUnits = std::size_t{1} << 24;       // 32 MiB of text

std::shared_ptr<ComObject> makeRegExpObject();

// The engine as it compiles a pattern, so that measurements can drive PCRE2 the same way
// directly: the pattern as PCRE2 receives it, its options and newline.
struct RegExpEngineSettings {
  std::u16string pcre2Pattern;   // empty when the pattern is refused
  std::uint32_t compileOptions;  // for pcre2_compile_16
  std::uint32_t newline;         // for pcre2_set_newline_16
};
RegExpEngineSettings regExpEngineSettings(std::u16string_view pattern, bool ignoreCase,
                                          bool multiline);
