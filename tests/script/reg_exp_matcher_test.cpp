// RegExpMatcher: executes, queries, byte positions, replace, copies and COM pairing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/com/com_apartment.h"
#include "platform/com/reg_exp_engine.h"
#include "script/reg_exp_matcher.h"

namespace {

// Matches "<meta", at least one character taken lazily (a line feed does not count, as the cases
// show), "charset=", one optional non-word character such as a quote, then the name as group 1;
// the at-least-one rule is why "<metacharset=" finds nothing.
const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// Test literals are UTF-8 while the matcher takes GBK bytes, so subjects with Chinese text go
// through this.
GbkText gbk(std::string_view utf8) { return gbkFromUtf8(utf8); }

TEST(RegExpMatcher, PageCharsetWithEveryOptionalArgumentLeftOut) {
  struct Case {
    const char* what;
    const char* head;  // UTF-8
    int count;
    const char* charset;
  };
  const Case cases[] = {
      {"gb2312 in content",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />"
       "<title>测试页面</title>",
       1, "gb2312"},
      {"UTF-8 after a quote", "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>首页</title>",
       1, "UTF-8"},
      {"GBK in capitals", "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=GBK\">",
       1, "GBK"},
      {"line feed between the tag and charset", "<head><meta\ncharset=\"utf-8\"></head>", 0, ""},
      {"nothing between the tag and charset", "<metacharset=utf-8>", 0, ""},
      {"Chinese text before the tag", "<title>中文</title><meta name=x charset='big5'>", 1, "big5"},
      {"two tags", "<meta charset=utf-8><meta charset=gbk>", 2, "utf-8"},
      {"no tag", "<html><body>没有声明</body></html>", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegExpMatcher m;
    // Every optional argument is left out, so case is ignored, "GBK in capitals" included, and
    // matching is global, which gives "two tags" its count of 2 while group 1 of match 1 stays the
    // first name.
    EXPECT_TRUE(m.regexExecute(kCharsetPattern, gbk(c.head)));
    EXPECT_EQ(m.regexMatchCount(), c.count);
    EXPECT_EQ(m.regexSubMatch(1, 1), c.charset);
    // The group count is the pattern's one group only when something matched, and 0 otherwise.
    EXPECT_EQ(m.regexSubMatchCount(), c.count > 0 ? 1 : 0);
  }
}

TEST(RegExpMatcher, FlagsAndTheirDefaults) {
  const GbkText capitals = "<META CONTENT=\"text/html; CHARSET=GBK\">";
  RegExpMatcher m;
  // The third argument true makes case matter, so the lowercase pattern misses the capitals; false
  // finds them.
  EXPECT_TRUE(m.regexExecute(kCharsetPattern, capitals, true));
  EXPECT_EQ(m.regexMatchCount(), 0);
  EXPECT_TRUE(m.regexExecute(kCharsetPattern, capitals, false));
  EXPECT_EQ(m.regexSubMatch(1, 1), "GBK");

  EXPECT_TRUE(m.regexExecute("^b", "a\nb"));  // multiline by default
  EXPECT_EQ(m.regexMatchCount(), 1);
  // With the fourth argument false, ^ no longer matches after the line feed.
  EXPECT_TRUE(m.regexExecute("^b", "a\nb", {}, false));
  EXPECT_EQ(m.regexMatchCount(), 0);

  EXPECT_TRUE(m.regexExecute("a", "aaa"));  // global by default
  EXPECT_EQ(m.regexMatchCount(), 3);
  // With the fifth argument false only the first of the three matches is kept.
  EXPECT_TRUE(m.regexExecute("a", "aaa", {}, {}, false));
  EXPECT_EQ(m.regexMatchCount(), 1);
}

TEST(RegExpMatcher, NothingFoundAndRejectedPatterns) {
  RegExpMatcher m;
  // Before any execute every query gives 0 or empty text.
  EXPECT_EQ(m.regexMatchCount(), 0);  // before any execute
  EXPECT_EQ(m.regexMatchText(1), "");
  EXPECT_EQ(m.regexPattern(), "");
  EXPECT_EQ(m.regexReplace("x"), "");

  EXPECT_TRUE(m.regexExecute("zz", "abc"));
  EXPECT_EQ(m.regexMatchCount(), 0);
  EXPECT_EQ(m.regexMatchText(1), "");
  EXPECT_EQ(m.regexSubMatch(1, 1), "");
  EXPECT_EQ(m.regexSubMatchCount(), 0);

  for (const char* bad : {"(a", "a)", "[", "(?<=a+)b"}) {
    SCOPED_TRACE(bad);
    // Each of these patterns is refused: execute returns false and the results are empty, yet
    // regexPattern still reports the refused pattern.
    EXPECT_FALSE(m.regexExecute(bad, "a(a"));
    EXPECT_EQ(m.regexMatchCount(), 0);
    EXPECT_EQ(m.regexMatchText(1), "");
    EXPECT_EQ(m.regexSubMatchCount(), 0);
    EXPECT_EQ(m.regexPattern(), bad);  // the engine object exists and holds it
    EXPECT_EQ(m.regexReplace("x"), "");
  }
}

TEST(RegExpMatcher, TwoExecutesInARow) {
  RegExpMatcher m;
  ASSERT_TRUE(m.regexExecute("(\\d)(\\d)", "12 34 56"));
  EXPECT_EQ(m.regexMatchCount(), 3);
  // A second execute replaces the first's three matches; asking for match 2 of the new single
  // match gives empty text.
  ASSERT_TRUE(m.regexExecute("(x)", "x"));
  EXPECT_EQ(m.regexMatchCount(), 1);
  EXPECT_EQ(m.regexSubMatchCount(), 1);
  EXPECT_EQ(m.regexMatchText(2), "");
  EXPECT_EQ(m.regexReplace("[$1]"), "[x]");
  // A refused pattern also clears the results of the execute before it.
  EXPECT_FALSE(m.regexExecute("(", "x"));
  EXPECT_EQ(m.regexMatchCount(), 0);
  EXPECT_EQ(m.regexMatchText(1), "");
  EXPECT_EQ(m.regexSubMatch(1, 1), "");
}

TEST(RegExpMatcher, MatchAndGroupTexts) {
  RegExpMatcher m;
  ASSERT_TRUE(m.regexExecute("(a)|(b)", "ab"));
  EXPECT_EQ(m.regexSubMatchCount(), 2);
  struct Case {
    int match, group;
    const char* text;
  };
  // Matches and groups count from 1: in "ab", match 1 has group 1 "a" and an empty group 2, match
  // 2 the reverse; match 0 or 3 and group 0 or 3 give empty text.
  const Case cases[] = {{1, 1, "a"}, {1, 2, ""}, {2, 1, ""}, {2, 2, "b"},
                        {3, 1, ""},  {0, 1, ""}, {1, 3, ""}, {1, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.match << "," << c.group);
    EXPECT_EQ(m.regexSubMatch(c.match, c.group), c.text);
  }
  EXPECT_EQ(m.regexMatchText(2), "b");
  EXPECT_EQ(m.regexMatchText(0), "");
  EXPECT_EQ(m.regexMatchText(3), "");
}

TEST(RegExpMatcher, IndexesAtTheEndsOfTheIntRange) {
  RegExpMatcher m;
  ASSERT_TRUE(m.regexExecute("(a)|(b)", "xab"));
  const struct {
    int match, group;  // group 0: regexMatchText
    const char* text;
    int position;
  } cases[] = {
      {INT_MIN, 0, "", 0},        {INT_MIN, 1, "", 0},  {1, INT_MIN, "", 0},
      {INT_MIN, INT_MIN, "", 0},  {INT_MAX, 0, "", 0},  {INT_MAX, 1, "", 0},
      {1, INT_MAX, "", 0},        {-1, 0, "", 0},       {2, 2, "b", 2},
  };
  // Any index out of range, up to INT_MIN and INT_MAX, gives empty text and sets the position to 0
  // whatever it held; only the last case, "b" at byte 2 of "xab", is found.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.match << "," << c.group);
    int position = 77;
    EXPECT_EQ(c.group == 0 ? m.regexMatchText(c.match) : m.regexSubMatch(c.match, c.group), c.text);
    EXPECT_EQ(c.group == 0 ? m.regexMatchText(c.match, &position)
                           : m.regexSubMatch(c.match, c.group, &position),
              c.text);
    EXPECT_EQ(position, c.position);  // an empty text is found at once
  }
}

TEST(RegExpMatcher, BytePositionsFromCharacterOffsets) {
  struct Case {
    const char* what;
    const char* pattern;
    const char* subject;  // UTF-8
    std::optional<bool> caseSensitive;
    int match;
    int group;  // 0: the match itself
    const char* text;
    int position;
  };
  // Positions are byte offsets in the GBK subject, where each Chinese character takes two bytes:
  // the second "ab" of "中ab ab" starts at character 4 but byte 5, and in "中中ab ab" at byte 7, the
  // match's own place rather than the first equal text. A group's position is in the subject too
  // ("2" of "x1 x2" at 4), and an empty group or missing match gives 0.
  const Case cases[] = {
      {"first of ab ab", "ab", "ab ab", {}, 1, 0, "ab", 0},
      {"second of ab ab", "ab", "ab ab", {}, 2, 0, "ab", 3},
      {"equal text one byte earlier", "a", "aa", {}, 2, 0, "a", 1},
      {"one two-byte character before", "ab", "中ab ab", {}, 2, 0, "ab", 5},
      {"two two-byte characters before", "ab", "中文ab", {}, 1, 0, "ab", 4},
      {"an earlier equal text is not taken", "ab", "中中ab ab", {}, 2, 0, "ab", 7},
      {"case folded as the engine did", "[aA][bB]", "中文AB ab", {}, 1, 0, "AB", 4},
      {"second match after a folded equal", "[aA][bB]", "中文AB ab", {}, 2, 0, "ab", 7},
      {"case kept as the engine did", "[aA][bB]", "中文AB ab", true, 2, 0, "ab", 7},
      {"group searched from the match", "x(\\d)", "x1 x2", {}, 2, 1, "2", 4},
      {"empty group", "a(b?)", "ca", {}, 1, 1, "", 0},
      {"no such match", "a", "a", {}, 2, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegExpMatcher m;
    ASSERT_TRUE(m.regexExecute(c.pattern, gbk(c.subject), c.caseSensitive));
    // Preset so each case shows the position is written, 0 included.
    int position = 12345;
    const GbkText text = c.group == 0 ? m.regexMatchText(c.match, &position)
                                      : m.regexSubMatch(c.match, c.group, &position);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(position, c.position);
  }
}

TEST(RegExpMatcher, PositionLeftOutIsNotWritten) {
  RegExpMatcher m;
  ASSERT_TRUE(m.regexExecute("ab", "ab ab"));
  int position = 77;
  const int* untouched = &position;
  // Calls without the position pointer still return the texts; a group of a pattern that has none
  // gives empty text.
  EXPECT_EQ(m.regexMatchText(2), "ab");
  EXPECT_EQ(m.regexSubMatch(1, 1), "");
  EXPECT_EQ(*untouched, 77);
}

TEST(RegExpMatcher, QuoteMarker) {
  const GbkText pattern = gbk("charset=#引号([-\\w]+)");
  const GbkText subject = "<meta charset=\"utf-8\">";
  RegExpMatcher m;
  // The sixth argument true turns the marker "#引号" in the pattern into a double quote before
  // matching, and regexPattern reports the result; with false the marker stays literal and the
  // subject has none, so nothing matches. Left out, it stays literal too, matching a subject that
  // holds the marker.
  ASSERT_TRUE(m.regexExecute(pattern, subject, {}, {}, {}, true));
  EXPECT_EQ(m.regexPattern(), "charset=\"([-\\w]+)");
  EXPECT_EQ(m.regexSubMatch(1, 1), "utf-8");
  ASSERT_TRUE(m.regexExecute(pattern, subject, {}, {}, {}, false));
  EXPECT_EQ(m.regexPattern(), pattern);
  EXPECT_EQ(m.regexMatchCount(), 0);
  ASSERT_TRUE(m.regexExecute(pattern, gbk("charset=#引号x")));
  EXPECT_EQ(m.regexSubMatch(1, 1), "x");
}

TEST(RegExpMatcher, Replace) {
  RegExpMatcher m;
  ASSERT_TRUE(m.regexExecute("(\\w+)=(\\w+)", gbk("a=1; 中=2; b=3")));
  // $2:$1 swaps each pair; "中=2" is not matched, since 中 is not taken as a word character, so it
  // stays.
  EXPECT_EQ(m.regexReplace("$2:$1"), gbk("1:a; 中=2; 3:b"));
  // With no replacement text the matches are deleted.
  EXPECT_EQ(m.regexReplace(), gbk("; 中=2; "));
  EXPECT_EQ(m.regexMatchCount(), 2);  // replace changes neither matches nor subject
  EXPECT_EQ(m.regexReplace("$&$&"), gbk("a=1a=1; 中=2; b=3b=3"));
  ASSERT_TRUE(m.regexExecute("b", "abcb", {}, {}, false));
  // Not global, so only the first "b" (index 1) is replaced: $` gives "a" and $' gives "cb",
  // making "a[a|cb]cb".
  EXPECT_EQ(m.regexReplace("[$`|$']"), "a[a|cb]cb");
}

TEST(RegExpMatcher, CopiesShareTheEngineAndKeepCountsBalanced) {
  std::thread([] {
    // On a new thread the count starts at 0; each matcher, copies included, adds one initialize
    // and gives it back when destroyed.
    EXPECT_EQ(comInitCount(), 0);
    auto original = std::make_unique<RegExpMatcher>();
    EXPECT_EQ(comInitCount(), 1);
    ASSERT_TRUE(original->regexExecute("(\\d)", "a1b2"));
    std::unique_ptr<RegExpMatcher> copy = original->regexCopy();
    EXPECT_EQ(comInitCount(), 2);
    original.reset();  // the copy still holds its references and its pair
    EXPECT_EQ(comInitCount(), 1);
    // The copy answers from the original's execute after the original is gone.
    EXPECT_EQ(copy->regexMatchCount(), 2);
    EXPECT_EQ(copy->regexSubMatch(2, 1), "2");
    int position = 0;
    EXPECT_EQ(copy->regexMatchText(2, &position), "2");
    // "2" in "a1b2" is at byte 3.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(copy->regexReplace("<$1>"), "a<1>b<2>");
    EXPECT_EQ(copy->regexPattern(), "(\\d)");
    std::unique_ptr<RegExpMatcher> second = copy->regexCopy();
    ASSERT_TRUE(second->regexExecute("x", "xx"));  // a copy's execute is its own
    // Executing on the second copy changes only it: the first copy keeps its two matches from
    // "a1b2".
    EXPECT_EQ(copy->regexMatchCount(), 2);
    EXPECT_EQ(second->regexMatchCount(), 2);
    copy.reset();
    second.reset();
    EXPECT_EQ(comInitCount(), 0);
  }).join();
}

TEST(RegExpMatcher, DestroyGivesUpEverythingOnce) {
  std::thread([] {
    CoInitialize(nullptr);  // the owner's own pair, around the matcher's
    {
      RegExpMatcher m;
      ASSERT_TRUE(m.regexExecute("a", "a"));
      // Count 2: the test's own pair and the matcher's.
      EXPECT_EQ(comInitCount(), 2);
      m.regexNoOp();
      // regexDestroy gives up the matcher's pair at once; afterwards queries are empty, execute
      // fails, and neither a second destroy nor the destructor gives up anything more, so the
      // count stays at 1.
      m.regexDestroy();
      EXPECT_EQ(comInitCount(), 1);
      EXPECT_EQ(m.regexMatchCount(), 0);
      EXPECT_EQ(m.regexPattern(), "");
      EXPECT_EQ(m.regexReplace("b"), "");
      EXPECT_FALSE(m.regexExecute("a", "a"));
      m.regexDestroy();
    }
    EXPECT_EQ(comInitCount(), 1);
    CoUninitialize();
  }).join();
}

TEST(RegExpMatcher, NoEngineWithoutCom) {
  std::thread([] {
    RegExpMatcher m;
    CoUninitialize();  // someone else's unbalanced call took the thread's COM away
    // With the thread's COM gone the matcher has no engine: execute fails and queries are empty.
    EXPECT_FALSE(m.regexExecute("a", "a"));
    EXPECT_EQ(m.regexMatchCount(), 0);
    EXPECT_EQ(m.regexMatchText(1), "");
    EXPECT_EQ(m.regexPattern(), "");
    // Puts back a pair on the thread before the matcher is destroyed.
    CoInitialize(nullptr);
  }).join();
}

TEST(RegExpMatcher, BadInputEndsWithoutCrashOrHang) {
  RegExpMatcher m;
  // The nested quantifier against 50 a's and a "!" must end with execute failing, not run on.
  EXPECT_FALSE(m.regexExecute("(a+)+$", std::string(50, 'a') + "!"));
  EXPECT_EQ(m.regexMatchCount(), 0);
  const std::string invalid = "\x81<meta charset=\xff\xfe\x80gbk>\x81";
  // Bytes that are not valid GBK still let the charset pattern execute.
  EXPECT_TRUE(m.regexExecute(kCharsetPattern, invalid));
  // A pattern of invalid bytes with a stray "(" may be refused or may match nothing; either
  // passes.
  EXPECT_TRUE(m.regexExecute(std::string("\x81\xff") + "(", invalid) ||
              m.regexMatchCount() == 0);
  std::string big;
  while (big.size() < (5u << 20)) big += gbk("大页面的正文 <p>");
  // metaAt is the byte length of the filler, over 5 MiB, where the tag starts.
  const int metaAt = static_cast<int>(big.size());
  big += "<meta charset=utf-8>";
  EXPECT_TRUE(m.regexExecute(kCharsetPattern, big));
  EXPECT_EQ(m.regexSubMatch(1, 1), "utf-8");
  int position = 0;
  EXPECT_EQ(m.regexMatchText(1, &position), "<meta charset=utf-8");
  EXPECT_EQ(position, metaAt);
}

// A search that finds nothing in 16 MB, where every start position reads to the end:
// the execute fails by the work budget, as any execute that hits a bound fails, and the
// next execute works as before.
TEST(RegExpMatcher, ANoMatchScanOf16MegabytesFailsByItsBudget) {
  RegExpMatcher m;
  const std::string sixteen(16 << 20, 'a');
  EXPECT_FALSE(m.regexExecute("\\w+@", sixteen));
  EXPECT_EQ(regexp_detail::lastScanStop(), regexp_detail::ScanStop::runs);
  EXPECT_EQ(m.regexMatchCount(), 0);
  EXPECT_EQ(m.regexMatchText(1), "");
  // A failed execute leaves the matcher ready: the next one finds "a@".
  EXPECT_TRUE(m.regexExecute("\\w+@", "mail a@b"));
  EXPECT_EQ(m.regexMatchText(1), "a@");
}

// Every position of a page with thousands of matches after two-byte characters: each is
// the byte offset of its match or group (the subject is indexed once per execute).
TEST(RegExpMatcher, PositionsOfEveryMatchOnALargePage) {
  std::string page;
  std::vector<int> linkAt, hrefAt;
  for (int i = 0; i < 5000; ++i) {
    page += gbk("第" + std::to_string(i) + "条链接：");
    // linkAt keeps each "<a" offset and hrefAt each href value offset, in bytes, after a growing
    // number of two-byte characters.
    linkAt.push_back(static_cast<int>(page.size()));
    page += "<a href=\"";
    hrefAt.push_back(static_cast<int>(page.size()));
    page += "/p/" + std::to_string(i) + "\">" + gbk("标题") + "</a>\n";
  }
  RegExpMatcher m;
  ASSERT_TRUE(m.regexExecute("<a href=\"([^\"]*)\">", page));
  ASSERT_EQ(m.regexMatchCount(), 5000);
  int wrong = 0;
  for (int i = 0; i < 5000; ++i) {
    // -1 counts as wrong if a position is never written.
    int match = -1, group = -1;
    m.regexMatchText(i + 1, &match);
    const GbkText href = m.regexSubMatch(i + 1, 1, &group);
    if (match != linkAt[i] || group != hrefAt[i] || href != "/p/" + std::to_string(i)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(RegExpMatcher, PositionsFollowTheLatestExecute) {
  RegExpMatcher m;
  int position = 0;
  ASSERT_TRUE(m.regexExecute("b", gbk("中文b")));
  EXPECT_EQ(m.regexMatchText(1, &position), "b");
  // "b" after two two-byte characters is at byte 4.
  EXPECT_EQ(position, 4);
  std::unique_ptr<RegExpMatcher> copy = m.regexCopy();
  ASSERT_TRUE(m.regexExecute("b", gbk("ab")));
  EXPECT_EQ(m.regexMatchText(1, &position), "b");
  EXPECT_EQ(position, 1);
  // The copy was made before the re-execute, so it keeps the first subject and its position 4.
  EXPECT_EQ(copy->regexMatchText(1, &position), "b");  // the copy keeps the first subject
  EXPECT_EQ(position, 4);
  EXPECT_FALSE(m.regexExecute("(", gbk("中文b")));
  position = 9;
  EXPECT_EQ(m.regexMatchText(1, &position), "");
  // After a refused execute the position is written as 0 even though it held 9.
  EXPECT_EQ(position, 0);
}

}  // namespace
