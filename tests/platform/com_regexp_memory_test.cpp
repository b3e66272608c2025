// What compiling a pattern allocates: a pattern longer than the cap is refused before it
// is read, and one compile of a pattern within the cap (its translation and cache entry;
// PCRE2 itself allocates through malloc, outside these counts, no more than a few bytes
// per unit of what it is given) stays far below 64 MiB. Counted through operator new
// (tests/support/counted_heap.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/com/com_apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/reg_exp_syntax.h"
#include "tests/support/counted_heap.h"

namespace {

struct ComScope {
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

// What one Execute allocates beyond what was in use when it began.
struct Allocations {
  std::size_t peakGrowth;
  std::size_t largestBlock;
};

template <class F>
Allocations measure(F&& run) {
  const std::size_t before = counted_heap::live.load();
  counted_heap::resetPeak();
  run();
  return {counted_heap::peak.load() - before, counted_heap::largest.load()};
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

ComObjectHolder regExpWithPattern(const std::string& pattern) {
  ComObjectHolder re;
  EXPECT_TRUE(comCreate(re, "VBScript.RegExp"));
  EXPECT_TRUE(comSetProperty(re, "Pattern", pattern));
  return re;
}

TEST(RegExpPatternSize, ALongerPatternIsRefusedBeforeItIsRead) {
  ComScope com;
  // One unit past the cap, in a pattern that would be valid; its text alone is 128 KiB
  // as UTF-16, and reading it would take some hundreds of bytes per unit.
  const std::string pattern = std::string(regexp_detail::kMaxPatternUnits + 1, 'a');
  ComObjectHolder re = regExpWithPattern(pattern);
  bool failed = false;
  const Allocations a = measure([&] { failed = comIsEmpty(comCallObject(re, "Execute", "aaa")); });
  EXPECT_TRUE(failed);
  EXPECT_LT(a.largestBlock, 4096u) << "the pattern was copied or read";
  EXPECT_LT(a.peakGrowth, 64u << 10);
  EXPECT_FALSE(comCallBool(re, "Test", "aaa"));
  EXPECT_EQ(comCallText(re, "Replace", "aaa", "x"), "");

  // One unit shorter, the same pattern is read (and then refused by PCRE2 for its size):
  // the counts see it.
  ComObjectHolder atCap = regExpWithPattern(pattern.substr(1));
  const Allocations read = measure([&] { failed = comIsEmpty(comCallObject(atCap, "Execute", "aaa")); });
  EXPECT_TRUE(failed);
  EXPECT_GE(read.largestBlock, 2 * regexp_detail::kMaxPatternUnits);
  EXPECT_GT(read.peakGrowth, 100 * regexp_detail::kMaxPatternUnits);
}

// Patterns at the cap are read; the translation and the compile stay bounded.
TEST(RegExpPatternSize, OneCompileAtTheCapStaysBounded) {
  ComScope com;
  struct Case {
    const char* what;
    std::string pattern;
    bool accepted;
  };
  std::string nested;  // repeats above PCRE2's count copy their atoms at every level
  for (int level = 0; level < 20; ++level) nested += "(?:";
  nested += "ab";
  for (int level = 0; level < 20; ++level) nested += "){65536}";
  std::string classMembers = "[";
  while (classMembers.size() < regexp_detail::kMaxPatternUnits - 1) classMembers += 'b';
  classMembers += ']';
  const Case cases[] = {
      {"a literal at the cap (too large for PCRE2 once compiled)",
       std::string(regexp_detail::kMaxPatternUnits, 'c'), false},
      {"a class at the cap", classMembers, true},
      {"large repeats nested twenty deep", nested, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.pattern.size(), regexp_detail::kMaxPatternUnits);
    ComObjectHolder re = regExpWithPattern(c.pattern);
    ComObjectHolder matches;
    const Allocations a = measure([&] { matches = comCallObject(re, "Execute", "abc"); });
    EXPECT_EQ(!comIsEmpty(matches), c.accepted);
    EXPECT_LT(a.peakGrowth, 64 * kMiB);
  }
}

}  // namespace
