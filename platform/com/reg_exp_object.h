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
// - pattern length: a pattern of more than 65,536 UTF-16 units (kMaxPatternUnits) is
//   refused as a syntax error is, before it is read; so is one whose PCRE2 form would
//   be longer than 2^20 units (kMaxTranslatedUnits: nested repeats above 65,535 copy
//   their atoms). Reading a pattern takes about 200 bytes per unit, so one compile stays
//   within about 16 MiB (13 MiB for a literal of 65,536 units);
// - match limit: 10,000,000 PCRE2 steps for one start position;
// - work budget: 2^28 steps per call (2^25 where PCRE2 has no JIT for the machine) for
//   the start positions that need more than a small first share (the share, up to
//   16,384 steps, shrinks as the subject grows);
// - run budget: 2^29 UTF-16 units per call (2^28 without the JIT) taken by repeats of
//   one unit that PCRE2 runs without counting steps ("a*" before "b", "[^x]*" before
//   "x", a repeat inside a lookahead): a run is charged what it took when it ends, a
//   repeat with a fixed part above 16 units that part when it starts. PCRE2's search
//   for a unit that every match needs, repeated when a start position is retried, is
//   charged here too. So a scan that reads the rest of a large subject from every start
//   position ("a*b" over 16 MB of "a") ends here;
// - back-reference budget: 2^28 UTF-16 units compared per call;
// - backtracking memory: 64 MiB (PCRE2's heap limit, or the JIT stack of the thread),
//   nesting 1,000,000 deep;
// - kMaxMatchTableOffsets: an Execute whose matches need more start/end offsets (two per
//   match and two per group of each match) fails;
// - kMaxReplaceUnits: a Replace whose result would be longer (in UTF-16 units) fails;
// - a 5-second deadline, a last guard that the budgets above should never leave to act:
//   it runs from the start of the call, and the clock is read often enough (every 64
//   callouts, every 2^22 units charged, before each retry of a start position) that a
//   call ends soon after it whatever the size of the subject: what runs between two
//   readings is at most one retry under the match limit or one run across the subject.
// The same call on the same input gives the same result every time, except past the
// deadline. (Where PCRE2 has no JIT for the machine the smaller budgets apply, and
// PCRE2's own shortcuts differ, so a call near a budget may end otherwise there.)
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
