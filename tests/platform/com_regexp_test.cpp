// The "VBScript.RegExp" class: flags, Execute, Replace, Test, limits and bad input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/com/com_object.h"
#include "platform/com/reg_exp_engine.h"

namespace {

// Initialises COM on the current thread for the life of a test body. Tests that run on a thread of
// their own create one inside that thread.
struct ComScope {
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

// Brace lists in the tables below follow this member order, {ignoreCase, global, multiline}, which
// differs from the order of regexp_oracle::Case.
struct Flags {
  bool ignoreCase = false;
  bool global = false;
  bool multiline = false;
};

// Uses EXPECT rather than ASSERT, so a helper that returns a value can still report failures. The
// pattern crosses as GBK converted from UTF-8.
ComObjectHolder makeRegExp(std::string_view patternUtf8, Flags flags) {
  ComObjectHolder re;
  EXPECT_TRUE(comCreate(re, "VBScript.RegExp"));
  EXPECT_TRUE(comSetProperty(re, "Pattern", gbkFromUtf8(patternUtf8)));
  EXPECT_TRUE(comSetProperty(re, "IgnoreCase", flags.ignoreCase));
  EXPECT_TRUE(comSetProperty(re, "Global", flags.global));
  EXPECT_TRUE(comSetProperty(re, "Multiline", flags.multiline));
  return re;
}

struct Match {
  std::string value;  // UTF-8
  int firstIndex;
  std::vector<std::optional<std::string>> groups;  // nullopt: took no part
  bool operator==(const Match&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Match& m) {
  os << "{" << m.value << " @" << m.firstIndex;
  for (const auto& g : m.groups) os << " | " << (g ? *g : "<unset>");
  return os << "}";
}

// Every match of the collection, read through the members.
std::vector<Match> readMatches(const ComObjectHolder& matches) {
  std::vector<Match> out;
  const int count = comGetInt(matches, "Count");
  for (int i = 0; i < count; ++i) {
    ComObjectHolder item = comGetObject(matches, "Item", i);
    Match m{utf8FromGbk(comGetText(item, "Value")), comGetInt(item, "FirstIndex"), {}};
    // Length must equal the UTF-16 unit count of Value, not its GBK byte count; "中" counts as one
    // unit.
    EXPECT_EQ(comGetInt(item, "Length"), static_cast<int>(gbkToUtf16(comGetText(item, "Value")).size()));
    ComObjectHolder groups = comGetObject(item, "SubMatches");
    const int groupCount = comGetInt(groups, "Count");
    for (int g = 0; g < groupCount; ++g) {
      VariantValue v = comGetVariant(groups, "Item", g);
      // An empty variant is a group that took no part. It is kept apart from a group that matched
      // the empty text.
      if (v.isEmpty()) {
        m.groups.push_back(std::nullopt);
      } else {
        m.groups.push_back(utf8FromGbk(variantToText(v)));
      }
    }
    out.push_back(m);
  }
  return out;
}

TEST(RegExpClass, PropertiesStartFalseAndReadBack) {
  ComScope com;
  ComObjectHolder re;
  ASSERT_TRUE(comCreate(re, "VBScript.RegExp"));
  for (const char* flag : {"IgnoreCase", "Global", "Multiline"}) {
    SCOPED_TRACE(flag);
    VariantValue v = comGetVariant(re, flag);
    // Each flag starts as a boolean False. Set to true, it reads back as the text "-1". The string
    // "False" converts to false, while "maybe" is refused.
    ASSERT_EQ(v.kind(), VariantValue::Kind::boolean);
    EXPECT_FALSE(v.boolValue());
    EXPECT_TRUE(comSetProperty(re, flag, true));
    EXPECT_EQ(comGetText(re, flag), "-1");
    EXPECT_TRUE(comSetProperty(re, flag, "False"));  // converted as the system does
    EXPECT_FALSE(comGetBool(re, flag));
    EXPECT_FALSE(comSetProperty(re, flag, "maybe"));
  }
  // Property names match without regard to case, so "pattern" and "PATTERN" both reach Pattern.
  // Pattern starts empty and round-trips non-ASCII text through GBK.
  EXPECT_EQ(comGetText(re, "pattern"), "");
  EXPECT_TRUE(comSetProperty(re, "PATTERN", gbkFromUtf8("字(\\w+)")));
  EXPECT_EQ(utf8FromGbk(comGetText(re, "Pattern")), "字(\\w+)");
}

struct ExecuteCase {
  const char* what;
  const char* pattern;
  Flags flags;
  const char* subject;
  std::vector<Match> expected;
};

TEST(RegExpClass, ExecuteFollowsTheDialect) {
  ComScope com;
  // [^\w]? lets one non-word character, such as a quote, stand before the captured name. .+? needs
  // at least one character after "<meta", so "<metacharset" fails. It cannot cross a line feed.
  const char* charset = "<meta.+?charset=[^\\w]?([-\\w]+)";
  // Offsets count UTF-16 units, not GBK bytes, so in "中文12和3" the digits start at 2 and 5. Global
  // empty matches step one position on: "a*" on "baac" gives "" at 0, "aa" at 1, then "" at 3 and
  // 4.
  const std::vector<ExecuteCase> cases = {
      {"page charset", charset, {true, true, true},
       "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />",
       {{"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312", 6,
         {"gb2312"}}}},
      {"quote before the charset", charset, {true, true, true}, "<meta charset=\"UTF-8\">",
       {{"<meta charset=\"UTF-8", 0, {"UTF-8"}}}},
      {"capitals ignoring case", charset, {true, true, true}, "<META CONTENT=\"X;CHARSET=GBK\">",
       {{"<META CONTENT=\"X;CHARSET=GBK", 0, {"GBK"}}}},
      {"capitals with case", charset, {false, true, true}, "<META CONTENT=\"X;CHARSET=GBK\">", {}},
      {"line feed stops the dot", charset, {true, true, true}, "<meta\ncharset=gbk>", {}},
      {"nothing between tag and charset", charset, {true, true, true}, "<metacharset=gbk>", {}},
      {"dot takes a carriage return", "a.b", {}, "a\rb", {{"a\rb", 0, {}}}},
      {"offsets count characters", "(\\d+)", {false, true, false}, "中文12和3",
       {{"12", 2, {"12"}}, {"3", 5, {"3"}}}},
      {"word class is ASCII", "\\w+", {false, true, false}, "ab中cd_9",
       {{"ab", 0, {}}, {"cd_9", 3, {}}}},
      {"dollar only at the very end", "a$", {}, "a\n", {}},
      {"dollar at the end", "a$", {}, "ba", {{"a", 1, {}}}},
      {"multiline anchors at line feeds", "^\\w$", {false, true, true}, "a\nb\n",
       {{"a", 0, {}}, {"b", 2, {}}}},
      {"global steps past empty matches", "a*", {false, true, false}, "baac",
       {{"", 0, {}}, {"aa", 1, {}}, {"", 3, {}}, {"", 4, {}}}},
      {"not global gives the first", "\\d", {false, false, false}, "1 2", {{"1", 0, {}}}},
      {"group that took no part", "(a)|(b)", {false, true, false}, "b",
       {{"b", 0, {std::nullopt, "b"}}}},
      {"empty group that took part", "a()", {}, "a", {{"a", 0, {""}}}},
      {"unset back-reference matches empty", "(a)?\\1b", {}, "b", {{"b", 0, {std::nullopt}}}},
      {"u escape", "\\u4e2d", {}, "中", {{"中", 0, {}}}},
      {"[^] is any character", "[^]", {}, "\n", {{"\n", 0, {}}}},
      {"no match", "zz", {false, true, false}, "abc", {}},
      {"case-blind non-ASCII", "α", {true, false, false}, "Α", {{"Α", 0, {}}}},
  };
  for (const ExecuteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ComObjectHolder re = makeRegExp(c.pattern, c.flags);
    ComObjectHolder matches = comCallObject(re, "Execute", gbkFromUtf8(c.subject));
    ASSERT_FALSE(comIsEmpty(matches));
    EXPECT_EQ(readMatches(matches), c.expected);
    // Test must agree with Execute: it is true exactly when at least one match was found.
    EXPECT_EQ(comCallBool(re, "Test", gbkFromUtf8(c.subject)), !c.expected.empty());
  }
}

TEST(RegExpClass, ReplaceUsesTheEngineSyntax) {
  ComScope com;
  struct Case {
    const char* pattern;
    bool global;
    const char* subject;
    const char* replacement;
    const char* expected;
  };
  // With one group, "$10" reads as $1 followed by "0". $0, $00 and $2 name no group and stay as
  // written, and so does a lone trailing $. With ten groups, "$10" is group 10 and "$01" is group
  // 1, which gives "ja". An empty pattern matches at every position, so "中文" becomes "-中-文-".
  const Case cases[] = {
      {"(\\w+)@(\\w+)", true, "x a@b y", "$2#$1", "x b#a y"},
      {"b", true, "abc", "[$&|$`|$'|$$]", "a[b|a|c|$]c"},
      {"b", false, "bbb", "x", "xbb"},
      {"b", true, "bbb", "x", "xxx"},
      {"(a)", true, "a", "$10$0$00$2$", "a0$0$00$2$"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", false, "abcdefghij", "$10$01", "ja"},
      {"(x)?y", true, "y", "[$1]", "[]"},
      {"", true, "中文", "-", "-中-文-"},
      {"x*", true, "axb", "-", "-a--b-"},
      {"文", true, "中文字文", "$&$&", "中文文字文文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ComObjectHolder re = makeRegExp(c.pattern, {false, c.global, false});
    EXPECT_EQ(utf8FromGbk(comCallText(re, "Replace", gbkFromUtf8(c.subject),
                                      gbkFromUtf8(c.replacement))),
              c.expected);
  }
}

TEST(RegExpClass, RejectedPatternsFailEveryCall) {
  ComScope com;
  // \C and the like are identity escapes now, as in ECMAScript; PCRE2-only syntax is not.
  for (const char* pattern : {"(", "a)", "[a", "a{2,1}", "(?<=a+)b", "\\", "*", "a++", "(?i)a", "{1}"}) {
    SCOPED_TRACE(pattern);
    ComObjectHolder re = makeRegExp(pattern, {});
    // A rejected pattern makes every call fail the same way: Execute returns no collection,
    // Replace returns an empty string and Test returns false.
    EXPECT_TRUE(comIsEmpty(comCallObject(re, "Execute", "a(b")));
    EXPECT_EQ(comCallText(re, "Replace", "a(b", "x"), "");
    EXPECT_FALSE(comCall(re, "Test", "a(b"));
  }
}

TEST(RegExpClass, WrongArgumentsAndIndexesFail) {
  ComScope com;
  ComObjectHolder re = makeRegExp("(a)", {false, true, false});
  // Execute fails with a missing argument, an extra one, or a byte array in place of text. Replace
  // given only the subject returns empty text.
  EXPECT_TRUE(comIsEmpty(comCallObject(re, "Execute")));
  EXPECT_TRUE(comIsEmpty(comCallObject(re, "Execute", "a", "b")));
  EXPECT_TRUE(comIsEmpty(comCallObject(re, "Execute", ByteArray{97})));
  EXPECT_EQ(comCallText(re, "Replace", "a"), "");
  ComObjectHolder matches = comCallObject(re, "Execute", "aa");
  ASSERT_EQ(comGetInt(matches, "Count"), 2);
  // Two matches leave 0 and 1 as the only valid indexes; -1, 2 and 1000 give no object.
  for (int bad : {-1, 2, 1000}) {
    EXPECT_TRUE(comIsEmpty(comGetObject(matches, "Item", bad)));
  }
  ComObjectHolder item = comGetObject(matches, "Item", 1.4);  // rounds to 1
  EXPECT_EQ(comGetInt(item, "FirstIndex"), 1);
  ComObjectHolder groups = comGetObject(item, "SubMatches");
  // "(a)" has one group, so SubMatches indexes 1 and -1 are out of range and read as empty.
  EXPECT_TRUE(comGetVariant(groups, "Item", 1).isEmpty());
  EXPECT_TRUE(comGetVariant(groups, "Item", -1).isEmpty());
  EXPECT_EQ(comGetText(groups, "Item", 0), "a");
}

TEST(RegExpClass, CatastrophicPatternsHitTheLimitsAndFail) {
  ComScope com;
  struct Case {
    const char* pattern;
    std::string subject;
  };
  // The first three patterns nest or overlap repeats that can never end in a match, so
  // backtracking grows exponentially with subject length. The last one reaches the limits through
  // sheer length instead: 4 MiB of 'a'.
  const Case cases[] = {
      {"(a+)+$", std::string(40, 'a') + "b"},
      {"(a|aa)+$", std::string(60, 'a') + "b"},
      {"(\\w*)*[xy]", std::string(2000, 'a')},
      {"(?:a|b)*c", std::string(4 << 20, 'a')},  // deeper than the depth and heap limits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Single-match and global mode must both make all three calls fail.
    for (bool global : {false, true}) {
      ComObjectHolder re = makeRegExp(c.pattern, {false, global, false});
      EXPECT_TRUE(comIsEmpty(comCallObject(re, "Execute", c.subject)));
      EXPECT_EQ(comCallText(re, "Replace", c.subject, "x"), "");
      EXPECT_FALSE(comCallBool(re, "Test", c.subject));
    }
  }
}

// Work without end on hostile input: each call stops at a budget or limit and fails, as
// the limits above make it fail.
TEST(RegExpClass, HostileWorkEndsInAFailedCall) {
  ComScope com;
  using regexp_detail::ScanStop;
  struct Case {
    const char* what;
    const char* pattern;
    std::string subject;
    bool global;
    // The reason lastScanStop must report after the failed Execute, naming which budget or limit
    // ended the scan.
    ScanStop stop;
  };
  const std::string sixteen(16 << 20, 'a');
  std::string longRuns;  // runs just short of what the repeat needs
  while (longRuns.size() < (1u << 20)) longRuns += std::string(19999, 'a') + "b";
  const Case cases[] = {
      {"a back-reference compared over and over", "^(a+)\\1*b$", std::string(2 << 20, 'a'), false,
       ScanStop::backReferences},
      {"a back-reference against the rest", "^(.*)\\1$", std::string(1 << 20, 'a') + "b", false,
       ScanStop::backReferences},
      {"nested repeats at every start position", "(a+)+b|x", std::string(100 << 10, 'a'), true, ScanStop::limit},
      {"a lazy repeat to the end from every start", "(?:a|b)*?c", std::string(1 << 20, 'a'), true,
       ScanStop::steps},
      {"a greedy repeat backing off from every start", ".*\\d", std::string(1 << 20, 'a'), true, ScanStop::steps},
      // Repeats of one unit that PCRE2 runs without counting steps: each start position
      // takes the rest of the subject, and the units it takes are charged.
      {"a possessive run from every start, 16 MB", "a*b", sixteen, true, ScanStop::runs},
      {"a negated class to the end from every start, 16 MB", "[^\"]*\"", sixteen, true, ScanStop::runs},
      {"a run inside a lookahead that succeeds", "(?=(a+))a*b\\1", std::string(100 << 10, 'a'), true,
       ScanStop::runs},
      {"an empty match whose lookahead reads to the end", "(?=(a*))", std::string(300 << 10, 'a'), true,
       ScanStop::runs},
      {"a second run taken again for every unit the first gives back", "a*a*b", std::string(1 << 20, 'a'), false,
       ScanStop::runs},
      {"a long fixed count failing near its end", "a{20000}", longRuns, true, ScanStop::runs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComObjectHolder re = makeRegExp(c.pattern, {false, c.global, false});
    EXPECT_TRUE(comIsEmpty(comCallObject(re, "Execute", c.subject)));
    EXPECT_EQ(regexp_detail::lastScanStop(), c.stop);
    // Only the two 16 MiB cases also check Replace and Test, which must fail with the same stop
    // reason.
    if (c.subject.size() == sixteen.size()) {  // Replace and Test scan the same way
      EXPECT_EQ(comCallText(re, "Replace", c.subject, "x"), "");
      EXPECT_EQ(regexp_detail::lastScanStop(), c.stop);
      EXPECT_FALSE(comCallBool(re, "Test", c.subject));
      EXPECT_EQ(regexp_detail::lastScanStop(), c.stop);
    }
  }
}

// The wall-clock deadline is only a last guard: it is read from the start of a scan and
// stops the scan at the first reading past it, whatever the budgets have left.
TEST(RegExpClass, TheDeadlineStopsAScanAtItsFirstReading) {
  // Runs on a thread of its own because scan bounds are set per thread. Unlimited budgets leave
  // the deadline as the only stop, and at -1 ns it has already passed when first read.
  std::thread([] {
    ComScope com;
    constexpr std::uint64_t kNoBudget = ~std::uint64_t{0};
    regexp_detail::setScanBoundsOnThisThread(
        regexp_detail::ScanBounds{kNoBudget, kNoBudget, kNoBudget, std::chrono::nanoseconds(-1)});
    // Four start positions take 4 MiB units: the clock is read, and the time is up.
    ComObjectHolder re = makeRegExp("a*b", {false, true, false});
    EXPECT_TRUE(comIsEmpty(comCallObject(re, "Execute", std::string(1 << 20, 'a'))));
    EXPECT_EQ(regexp_detail::lastScanStop(), regexp_detail::ScanStop::deadline);
    // A scan that ends before the clock is read again is not stopped.
    ComObjectHolder matches = comCallObject(re, "Execute", "aab ab");
    EXPECT_EQ(comGetInt(matches, "Count"), 2);
    // none shows the scan ended by itself, before any reading of the clock.
    EXPECT_EQ(regexp_detail::lastScanStop(), regexp_detail::ScanStop::none);
    // Clears the override, so any later scans on this thread use the default bounds.
    regexp_detail::setScanBoundsOnThisThread(std::nullopt);
  }).join();
}

TEST(RegExpClass, MatchTableAndReplaceOutputAreCapped) {
  ComScope com;
  const std::string megabyte(1 << 20, 'a');
  // 100 empty groups at each of a million positions: 200 million offsets.
  std::string hundredGroups;
  // The 100 empty groups match at each of the 2^20 + 1 positions of a megabyte.
  for (int i = 0; i < 100; ++i) hundredGroups += "()";
  EXPECT_TRUE(comIsEmpty(comCallObject(makeRegExp(hundredGroups, {false, true, false}), "Execute", megabyte)));
  // One empty group: four offsets a position, within the cap.
  ComObjectHolder oneGroup = comCallObject(makeRegExp("()", {false, true, false}), "Execute", megabyte);
  // One empty match at each position, the end included, gives 2^20 + 1 matches.
  EXPECT_EQ(comGetInt(oneGroup, "Count"), (1 << 20) + 1);

  // Everything after each character of 20 KB: 200 million units of output.
  const std::string twenty(20 << 10, 'a');
  ComObjectHolder rest = makeRegExp("a", {false, true, false});
  // $' after each of 20480 characters totals 20480 × 20479 / 2, about 210 million units, which is
  // past the cap. Replace fails, while Execute on the same input still succeeds.
  EXPECT_EQ(comCallText(rest, "Replace", twenty, "$'"), "");
  EXPECT_EQ(comGetInt(comCallObject(rest, "Execute", twenty), "Count"), 20 << 10);
  // The same over 2,000 characters: 2 million units, within the cap.
  EXPECT_EQ(comCallText(rest, "Replace", std::string(2000, 'a'), "$'").size(), 2000u * 1999u / 2u);
}

// Budgets must not stop ordinary work that is merely large.
TEST(RegExpClass, LargeOrdinaryScansSucceed) {
  ComScope com;
  // One start position that backs off a megabyte.
  const std::string line = "<meta " + std::string(1 << 20, 'x') + " charset=utf-8>";
  ComObjectHolder one = comCallObject(makeRegExp("<meta.*charset=(\\w+)", {true, true, true}), "Execute", line);
  ASSERT_EQ(comGetInt(one, "Count"), 1);
  // The greedy .* backs off from the end to "charset=". \w+ then stops at the hyphen, so the group
  // is "utf".
  EXPECT_EQ(comGetText(comGetObject(comGetObject(one, "Item", 0), "SubMatches"), "Item", 0), "utf");

  // Five thousand links on one line, each found by a lazy repeat.
  std::string page;
  for (int i = 0; i < 5000; ++i) {
    // Each link text is followed at once by "</a>", so the lazy (.*?) of the pattern stops there.
    page += "<a href=\"/p/" + std::to_string(i) + "\">" + std::string(40, 't') + std::to_string(i) + "</a> ";
  }
  ComObjectHolder links =
      comCallObject(makeRegExp("<a href=\"([^\"]*)\">(.*?)</a>", {false, true, true}), "Execute", page);
  ASSERT_EQ(comGetInt(links, "Count"), 5000);
  ComObjectHolder last = comGetObject(comGetObject(links, "Item", 4999), "SubMatches");
  EXPECT_EQ(comGetText(last, "Item", 0), "/p/4999");
  EXPECT_EQ(comGetText(last, "Item", 1), std::string(40, 't') + "4999");

  // Runs of one unit over 4 MB: each unit taken once or twice, far within the budget.
  std::string words;
  while (words.size() < (4u << 20)) words += "word \"quoted text\" more words ";
  ComObjectHolder tokens = comCallObject(makeRegExp("\\w+|\"[^\"]*\"", {false, true, false}), "Execute", words);
  // Each 30-character repeat holds four tokens: word, "quoted text", more and words. The loop
  // appends whole repeats, so size / 30 is exact.
  EXPECT_EQ(comGetInt(tokens, "Count"), static_cast<int>(words.size() / 30 * 4));
  const std::string quoted = "\"" + std::string(4 << 20, 'q') + "\"";
  ComObjectHolder whole = comCallObject(makeRegExp("\"[^\"]*\"", {false, true, false}), "Execute", quoted);
  EXPECT_EQ(comGetInt(whole, "Count"), 1);
  ComObjectHolder ahead = comCallObject(makeRegExp("(?=(\\w+))\\w+", {false, true, false}), "Execute", words);
  // The lookahead form matches words only and skips the quotes, giving five per repeat: word,
  // quoted, text, more and words.
  EXPECT_EQ(comGetInt(ahead, "Count"), static_cast<int>(words.size() / 30 * 5));
  EXPECT_EQ(regexp_detail::lastScanStop(), regexp_detail::ScanStop::none);
}

// Compiled patterns are shared between threads; more patterns than the cache keeps.
TEST(RegExpClass, ThreadsShareCompiledPatterns) {
  const std::string subject(210, 'a');
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ComScope com;
      for (int round = 0; round < 3; ++round) {
        for (int n = 1; n <= 100; ++n) {
          // Widths run from 1 to 100 and differ per thread, so threads compile and reuse
          // overlapping sets of patterns. Global a{w} on 210 'a' finds 210 / w non-overlapping
          // matches.
          const int width = (n * 7 + t * 13) % 100 + 1;
          ComObjectHolder re = makeRegExp("a{" + std::to_string(width) + "}", {false, true, false});
          // wrong is atomic because all four threads increment it.
          if (comGetInt(comCallObject(re, "Execute", subject), "Count") != 210 / width) ++wrong;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Where the machine has no JIT, PCRE2's interpreter gives the same results under bounds
// of its own.
TEST(RegExpClass, WithoutTheJitResultsAndBoundsHold) {
  std::thread([] {
    ComScope com;
    const std::string page = gbkFromUtf8("<head><meta content=\"text/html; charset=gb2312\"><title>中文</title>");
    const struct {
      const char* pattern;
      std::string subject;
    } same[] = {
        {"<meta.+?charset=[^\\w]?([-\\w]+)", page}, {"(\\d+)-(\\d+)?", "010-12345 020-"},
        {"a*", "baaac"},          {"(?=(a+))a*b\\1", "baaabac"},
        {"(?<!a)b|(x)", "ab cb xb"}, {"(a)|(b)", "ab"},
    };
    for (const auto& c : same) {
      SCOPED_TRACE(c.pattern);
      ComObjectHolder re = makeRegExp(c.pattern, {true, true, true});
      // The first Execute uses the default engine. The same object then runs under the interpreter
      // and must give identical matches.
      const std::vector<Match> jit = readMatches(comCallObject(re, "Execute", c.subject));
      regexp_detail::useInterpreterOnThisThread(true);
      EXPECT_EQ(readMatches(comCallObject(re, "Execute", c.subject)), jit);
      regexp_detail::useInterpreterOnThisThread(false);
      // A non-empty JIT result keeps the comparison from passing on two empty lists.
      EXPECT_FALSE(jit.empty());
    }
    // From here the interpreter stays on: patterns that exceed the limits must still fail under
    // it.
    regexp_detail::useInterpreterOnThisThread(true);
    for (const auto& [pattern, subject] : std::vector<std::pair<const char*, std::string>>{
             {"(a+)+$", std::string(40, 'a') + "b"},
             {"^(.*)\\1$", std::string(1 << 20, 'a') + "b"},
             {"(a+)+b|x", std::string(20 << 10, 'a')},
             {"(?:a|b)*c", std::string(4 << 20, 'a')}}) {
      SCOPED_TRACE(pattern);
      EXPECT_TRUE(comIsEmpty(comCallObject(makeRegExp(pattern, {false, true, false}), "Execute", subject)));
    }
    // Runs that take the rest of the subject from every start (the "b" at the end keeps
    // the interpreter from ruling the scan out at once) are charged as under the JIT.
    for (const auto& [pattern, subject] : std::vector<std::pair<const char*, std::string>>{
             {"a*b", std::string(1 << 20, 'a') + "-b"},
             {"(?=(a+))a*b\\1", std::string(100 << 10, 'a')}}) {
      SCOPED_TRACE(pattern);
      EXPECT_TRUE(comIsEmpty(comCallObject(makeRegExp(pattern, {false, true, false}), "Execute", subject)));
      // The stop reason must be runs, the same as under the JIT.
      EXPECT_EQ(regexp_detail::lastScanStop(), regexp_detail::ScanStop::runs);
    }
    regexp_detail::useInterpreterOnThisThread(false);
  }).join();
}

TEST(RegExpClass, LargeSubjects) {
  ComScope com;
  // Twelve GBK characters followed by the digit 7 make one repeat of block.size() + 1 bytes and 13
  // UTF-16 units.
  std::string block = gbkFromUtf8("中文页面内容，没有声明。");
  std::string subject;
  while (subject.size() < (6u << 20)) subject += block + "7";
  ComObjectHolder charset = makeRegExp("<meta.+?charset=[^\\w]?([-\\w]+)", {true, true, true});
  ComObjectHolder none = comCallObject(charset, "Execute", subject);
  ASSERT_FALSE(comIsEmpty(none));
  // A subject with no match returns an empty collection, not a failure.
  EXPECT_EQ(comGetInt(none, "Count"), 0);

  ComObjectHolder digits = makeRegExp("\\d", {false, true, false});
  ComObjectHolder matches = comCallObject(digits, "Execute", subject);
  const int expected = static_cast<int>(subject.size() / (block.size() + 1));
  ASSERT_EQ(comGetInt(matches, "Count"), expected);
  ComObjectHolder last = comGetObject(matches, "Item", expected - 1);
  const int chars = static_cast<int>(gbkToUtf16(block).size()) + 1;
  // The last digit ends the last repeat, so its offset in units is expected × 13 - 1.
  EXPECT_EQ(comGetInt(last, "FirstIndex"), expected * chars - 1);
  const GbkText replaced = comCallText(digits, "Replace", subject, "");
  // Each digit is one byte, and replacing it with nothing shortens the subject by one byte per
  // match.
  EXPECT_EQ(replaced.size(), subject.size() - expected);
}

TEST(RegExpClass, InvalidGbkCrossesAsReplacementCharacters) {
  ComScope com;
  // A lead byte before a byte that is no trail of a code, an invalid pair, a lone lead
  // byte at the end: each one character, U+FFFD.
  const std::string badSubject = std::string("ab\x81\x30") + "\xff\xfe" + "cd\x80";
  const std::u16string units = gbkToUtf16(badSubject);
  ASSERT_NE(units.find(u'\uFFFD'), std::u16string::npos);
  struct Case {
    std::string pattern;
    int count;
    int firstIndexOfLast;
  };
  // c is an index into units, so the expected offsets are UTF-16 units counted after conversion.
  const int c = static_cast<int>(units.find(u'c'));
  // "." matches every unit, each U+FFFD included. "[^\w]+" finds two runs: the U+FFFD characters
  // between "ab" and "cd", and the single one from the trailing \x80, at c + 2.
  const Case cases[] = {
      {".", static_cast<int>(units.size()), static_cast<int>(units.size()) - 1},
      {"c(d)", 1, c},
      // Invalid bytes of the pattern become U+FFFD too, and so match those of the subject.
      {std::string("\x81\xff") + "(c)", 1,
       static_cast<int>(units.find(gbkToUtf16("\x81\xff") + u"c"))},
      {"[^\\w]+", 2, c + 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.pattern);
    ComObjectHolder re;
    ASSERT_TRUE(comCreate(re, "VBScript.RegExp"));
    comSetProperty(re, "Global", true);
    // The pattern is set from raw bytes rather than through gbkFromUtf8, so its invalid bytes
    // reach the conversion unchanged.
    ASSERT_TRUE(comSetProperty(re, "Pattern", t.pattern));
    ComObjectHolder matches = comCallObject(re, "Execute", badSubject);
    ASSERT_FALSE(comIsEmpty(matches));
    ASSERT_EQ(comGetInt(matches, "Count"), t.count);
    if (t.count > 0) {
      ComObjectHolder last = comGetObject(matches, "Item", t.count - 1);
      EXPECT_EQ(comGetInt(last, "FirstIndex"), t.firstIndexOfLast);
    }
  }
}

}  // namespace
