// ECMAScript pattern syntax (without the "u" flag, with the web-compatibility grammar
// browsers follow) read and rewritten as a PCRE2 pattern of the same meaning.
//
// The rewritten pattern is meant for PCRE2's 16-bit library without UTF, so that it
// works on UTF-16 units as ECMAScript does, with LF as the only newline, "$" only at the
// very end, "^" also after a final LF in multiline mode, unset back-references matching
// the empty text, and PCRE2_CASELESS / PCRE2_MULTILINE for the flags (the options are
// reg_exp_engine.cpp's). Every literal is written out as a code, every class as an
// explicit set, so no PCRE2-only syntax of the source survives: \A, \h, \Q, [[:alpha:]],
// a++ and the like mean what they mean in ECMAScript or are refused as it refuses them.
//
// Ignoring case follows ECMAScript: ASCII letters through PCRE2's own folding, every
// other unit through the explicit class of the units it matches (so U+212A and U+017F do
// not match "k" and "s"). Named groups become numbered groups; \k<name> a numbered
// back-reference.
//
// Kept as the dialect of this engine (not ECMAScript): "." and the multiline anchors know
// only LF as a line end; \s and \S are ASCII only.
//
// Where PCRE2 cannot follow (listed with the differential test against node):
// - lookbehind runs forwards, and each of its alternatives must have a fixed length:
//   variable length is refused, bounded or not, and so is a back-reference in it. An
//   alternative that can never match (an empty class in it) takes the length of the
//   others, and a repeat that never runs ({0}, a lookahead or an empty class made
//   optional) takes none;
// - a repeated group keeps captures from earlier rounds, and a round that matches the
//   empty text ends the repetition instead of failing;
// - ignoring case, a back-reference folds only ASCII letters;
// - an upper repeat bound above 65535 counts as unbounded; a lower bound above
//   kMaxLowerRepeatBound, groups nested deeper than kMaxGroupNesting, a pattern longer
//   than kMaxPatternUnits (refused before it is read), one whose PCRE2 form would exceed
//   kMaxTranslatedUnits (nested repeats above 65535 copy their atoms), and one whose
//   compiled form exceeds PCRE2's size limit (a group repeated some thousands of times)
//   are refused.
//
// Work accounting: the rewritten pattern starts with callout 1 (one call for every start
// position tried), and each back-reference is preceded by a string callout holding its
// group number ("(?C{3})"), so the engine can bound back-reference work. A repeat of one
// unit that PCRE2 may run without counting steps (see emitRepeat) is enclosed in callouts
// 2 and 3, which mark where its run starts and ends, and one with a large minimum is
// preceded by a string callout holding that minimum ("(?C'100')").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace regexp_detail {

struct TranslatedPattern {
  std::u16string pcre2;        // PCRE2 syntax
  std::uint32_t groups = 0;    // capturing groups, numbered from 1 as ECMAScript numbers them
  bool lookahead = false;       // a lookahead, written or added by the translation
};

constexpr std::uint32_t kMaxLowerRepeatBound = 65535u * 4096u;
constexpr int kMaxGroupNesting = 500;
// Reading a pattern takes about 200 bytes per unit, so its length is capped before it
// is read. PCRE2's compiled form is limited to 65,535 units, which a literal pattern
// reaches at about half the cap; only patterns of classes and escapes come near the
// cap and still compile.
constexpr std::size_t kMaxPatternUnits = std::size_t{1} << 16;
// The PCRE2 form, which repeats above 65535 make longer than the pattern (an atom copied
// at every level of nesting), is capped while it is written.
constexpr std::size_t kMaxTranslatedUnits = std::size_t{1} << 20;

// nullopt when ECMAScript rejects the pattern (or it lies beyond the limits above).
std::optional<TranslatedPattern> translatePattern(std::u16string_view pattern, bool ignoreCase);

}  // namespace regexp_detail
