// Random patterns, subjects, flags and replacements through "VBScript.RegExp" and node's
// RegExp: every outcome must agree (the same refusals, match values, offsets, groups and
// replace results).
//
// The generator covers ECMAScript's grammar as browsers read it, PCRE2-only syntax that
// ECMAScript reads otherwise, and case-blind matching over characters whose case rules
// differ between the two (U+212A, U+017F, final sigma). It leaves out only what the
// documented differences of com_regexp_node_test.cpp cover: line ends other than LF and
// non-ASCII white space, captures inside a repeated group, a repeated group that can
// match the empty text, lookbehind of variable length or with groups, back-references
// while ignoring case.
//
// One run uses a fixed seed, the other a new seed each time, printed so that a failure
// can be replayed: REGEXP_RANDOM_SEED=<seed> runs that seed instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "com_regexp_oracle.h"
#include "platform/com/com_apartment.h"

namespace {

using nlohmann::json;
using regexp_oracle::Case;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kCases = 8'000;  // the sanitizers slow our side about tenfold
#else
constexpr int kCases = 100'000;
#endif
constexpr std::uint64_t kFixedSeed = 20240611;

// Characters of subjects and literals (UTF-8).
const std::vector<std::string> kAlphabet = {
    "a", "b", "c", "A", "B", "0", "1", " ", "-", "_", ".", "\n", "\t", "\v", "中", "文",
    "k", "K", "s", "S", "\u212A", "\u017F", "é", "É", "σ", "ς", "Σ", "x", "<", ">", "="};

// Escapes outside classes, each standing for itself, a class, a character or an octal.
const std::vector<std::string> kEscapes = {
    "\\d", "\\D", "\\w", "\\W", "\\s", "\\S", "\\t", "\\n", "\\r", "\\v", "\\f", "\\x41",
    "\\x4", "\\u4e2d", "\\u00e9", "\\u212a", "\\0", "\\A", "\\Z", "\\z", "\\h", "\\e", "\\a",
    "\\K", "\\G", "\\Q", "\\E", "\\p", "\\o", "\\g", "\\y", "\\-", "\\.", "\\*", "\\c1",
    "\\cJ", "\\ca", "\\c", "\\8", "\\9", "\\k", "\\/", "\\u{2}", "\\017", "\\101"};

// Raw fragments that PCRE2 would read its own way.
const std::vector<std::string> kForeign = {
    "a++", "(?i)", "\\Qa.\\E", "(?#x)", "[[:digit:]]", "(?|a)", "(*ACCEPT)", "\\R", "a{,2}",
    "x{2,1}", "{1}", "[.a.]", "[=a=]", "[:a:]", "[]", "[^]", "(?<=a)*", "a**", "\\p{L}",
    "(?P<n>a)", "(?<n>a)(?<n>b)", "\\k<zz>", "[\\k]"};

const std::vector<std::string> kQuantifiers = {"*", "+", "?", "{2}", "{1,}", "{0,2}", "{1,3}", "{0}"};

const std::vector<std::string> kReplacements = {"$1", "$2", "$&", "$`", "$'", "$$", "x", "$0",
                                                "$10", "$9", "[", "]", "中", "$"};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  Case next() {
    Case c;
    c.ignoreCase = chance(35);
    c.multiline = chance(40);
    c.global = chance(75);
    groups_ = 0;
    names_ = 0;
    ignoreCase_ = c.ignoreCase;
    literals_.clear();
    c.pattern = disjunction(0, false).text;
    // Subjects mostly of the pattern's own characters, so that there is something to find.
    for (int n = static_cast<int>(pick(12)); n > 0; --n) {
      c.subject += chance(60) && !literals_.empty() ? literals_[pick(literals_.size())]
                                                    : kAlphabet[pick(kAlphabet.size())];
    }
    c.replacement.clear();
    for (int n = static_cast<int>(pick(4)); n > 0; --n) {
      c.replacement += kReplacements[pick(kReplacements.size())];
    }
    return c;
  }

 private:
  struct Fragment {
    std::string text;
    bool nullable = false;
    bool captures = false;
  };

  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }

  std::string literal() {
    const std::string& c = kAlphabet[pick(kAlphabet.size())];
    literals_.push_back(c);
    if (c == "." || c == "-") return "\\" + c;
    return c;
  }

  std::string classMember() {
    switch (pick(9)) {
      case 0: return "a-c";
      case 1: return "\\d";
      case 2: return "\\w";
      case 3: return "\\s";
      case 4: return "-";
      case 5: return "\\b";
      case 6: return "\\d-z";
      case 7: return "α-ω";
      default: {
        const std::string c = kAlphabet[pick(kAlphabet.size())];
        literals_.push_back(c);
        return c == "\\" || c == "]" ? "\\" + c : c;
      }
    }
  }

  std::string characterClass() {
    std::string s = chance(30) ? "[^" : "[";
    for (int n = 1 + pick(3); n > 0; --n) s += classMember();
    return s + "]";
  }

  // A single unit: what lookbehind may hold.
  std::string unit() {
    switch (pick(5)) {
      case 0: return ".";
      case 1: return characterClass();
      case 2: return std::vector<std::string>{"\\d", "\\w", "\\W", "\\s", "\\x41"}[pick(5)];
      default: return literal();
    }
  }

  std::string lookbehind() {
    std::string s = chance(50) ? "(?<=" : "(?<!";
    for (int alt = 1 + (chance(30) ? 1 : 0); alt > 0; --alt) {
      for (int n = 1 + pick(2); n > 0; --n) s += unit();
      if (alt > 1) s += "|";
    }
    return s + ")";
  }

  Fragment atom(int depth, bool repeated) {
    const int kind = static_cast<int>(pick(100));
    if (kind < 35) return {literal()};
    if (kind < 45) return {"."};
    if (kind < 55) return {characterClass()};
    if (kind < 65) {
      const std::string& e = kEscapes[pick(kEscapes.size())];
      // \k and digits may name groups: back-references fold case differently.
      if (ignoreCase_ && (e == "\\k" || (e.size() == 2 && e[1] >= '1' && e[1] <= '9'))) return {"\\d"};
      return {e};
    }
    if (kind < 69 && !ignoreCase_) {
      if (names_ > 0 && chance(30)) return {"\\k<n" + std::to_string(1 + pick(names_)) + ">", true};
      return {"\\" + std::to_string(1 + pick(3)), true};
    }
    if (kind < 73) return {std::vector<std::string>{"^", "$", "\\b", "\\B"}[pick(4)], true};
    if (kind < 76) return {lookbehind(), true};
    if (kind < 78) return {kForeign[pick(kForeign.size())]};
    if (depth >= 3) return {literal()};
    // A group: capturing, named, plain or a lookahead.
    const int g = static_cast<int>(pick(10));
    const bool capture = !repeated && g < 4;
    std::string open = "(?:";
    if (capture && g == 3) {
      open = "(?<n" + std::to_string(++names_) + ">";
      ++groups_;
    } else if (capture) {
      open = "(";
      ++groups_;
    } else if (g >= 8) {
      open = g == 8 ? "(?=" : "(?!";
    }
    Fragment body = disjunction(depth + 1, repeated);
    Fragment p{open + body.text + ")", body.nullable, body.captures || capture};
    if (g >= 8) p.nullable = true;
    return p;
  }

  Fragment term(int depth, bool repeated) {
    // A repeated group must not take part in the documented differences: no captures in
    // it, no way for one round to match nothing.
    const bool quantify = chance(30);
    Fragment a = atom(depth, repeated || quantify);
    const bool single = a.text.size() <= 6 && a.text.find('(') == std::string::npos;
    if (!quantify || a.text == "^" || a.text == "$" || a.text == "\\b" || a.text == "\\B" ||
        a.text.rfind("(?<", 0) == 0 || (!single && (a.nullable || a.captures))) {
      return a;
    }
    const std::string& q = kQuantifiers[pick(kQuantifiers.size())];
    Fragment p{a.text + q + (chance(30) ? "?" : ""), a.nullable || q == "*" || q == "?" ||
                                                      q == "{0,2}" || q == "{0}",
            a.captures};
    return p;
  }

  Fragment disjunction(int depth, bool repeated) {
    Fragment all;
    all.nullable = false;
    const int alternatives = chance(20) ? 2 + static_cast<int>(pick(2)) : 1;
    for (int alt = 0; alt < alternatives; ++alt) {
      if (alt > 0) all.text += "|";
      bool nullable = true;
      for (int n = static_cast<int>(depth == 0 ? 1 + pick(5) : pick(4)); n > 0; --n) {
        Fragment t = term(depth, repeated);
        all.text += t.text;
        all.captures = all.captures || t.captures;
        nullable = nullable && t.nullable;
      }
      all.nullable = all.nullable || nullable;
    }
    return all;
  }

  std::mt19937_64 rng_;
  bool ignoreCase_ = false;
  int groups_ = 0;
  int names_ = 0;
  std::vector<std::string> literals_;
};

void runRandomCases(std::uint64_t seed, int count) {
  if (regexp_oracle::nodePath().empty()) GTEST_SKIP() << "node is not installed";
  CoInitialize(nullptr);
  Generator generator(seed);
  std::vector<Case> cases;
  for (int i = 0; i < count; ++i) cases.push_back(generator.next());
  const json expected = regexp_oracle::runNode(cases);
  ASSERT_TRUE(expected.is_array()) << "node gave no usable output";
  ASSERT_EQ(expected.size(), cases.size());
  int differences = 0;
  for (std::size_t i = 0; i < cases.size() && differences < 10; ++i) {
    const json ours = regexp_oracle::runLayer(cases[i]);
    if (ours != expected[i]) {
      ++differences;
      ADD_FAILURE() << "seed " << seed << ", case " << i << ": "
                    << regexp_oracle::caseJson(cases[i]).dump() << "\n  node: " << expected[i].dump()
                    << "\n  ours: " << ours.dump();
    }
  }
  CoUninitialize();
}

TEST(RegExpRandomAgainstNode, FixedSeed) { runRandomCases(kFixedSeed, kCases); }

TEST(RegExpRandomAgainstNode, NewSeedEachRun) {
  std::uint64_t seed = std::random_device()();
  if (const char* given = std::getenv("REGEXP_RANDOM_SEED")) seed = std::strtoull(given, nullptr, 10);
  std::cout << "REGEXP_RANDOM_SEED=" << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  runRandomCases(seed, kCases);
}

}  // namespace
