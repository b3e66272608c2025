#include "platform/text/gbk_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// GBK: 中 = D6 D0, 文 = CE C4; 0x81 0x41 is a two-byte character whose second byte is "A".
const std::string kZhong = "\xD6\xD0";
const std::string kWen = "\xCE\xC4";
const std::string kHiddenA = "\x81\x41";
const std::string kWideSpace = "\xA1\xA1";

struct FindCase {
  std::string text, sought;
  std::optional<int> start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, Table) {
  const FindCase cases[] = {
      {"abcabc", "bc", {}, false, 2},
      {"abcabc", "bc", 3, false, 5},
      {"abcabc", "bc", 0, false, 2},     // below 1 counts as 1
      {"abcabc", "bc", -7, false, 2},
      {"abcabc", "bc", 7, false, -1},    // beyond the last byte
      {"abcabc", "x", {}, false, -1},
      {"abc", "", {}, false, 1},         // empty sought: 1 while a byte lies from the start on
      {"abc", "", 3, false, 1},
      {"abc", "", 4, false, -1},
      {"", "", {}, false, -1},
      {"", "a", {}, false, -1},
      {"ab", "abc", {}, false, -1},
      {"xABc", "abc", {}, false, -1},
      {"xABc", "abc", {}, true, 2},
      {kHiddenA + "A", "A", {}, false, 3},  // never inside a two-byte character
      {kHiddenA, "A", {}, false, -1},
      {kHiddenA, "\x81\x61", {}, true, 1},  // the second byte folds too
      {kZhong + kWen, kWen, {}, false, 3},
      {kZhong + kWen, "\xD0\xCE", {}, false, -1},
      {kZhong + kWen, "\xD0\xCE", 2, false, 2},  // a scan steps from its start, whatever stands there
      {"a\xD6", "\xD6", {}, false, 2},           // a lone lead byte at the end
      {"\xC0" "a", "a", {}, false, -1},          // swallowed as a second byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findText(c.text, c.sought, c.start, c.ignoreCase), c.expected)
        << "text=" << c.text << " sought=" << c.sought << " start=" << c.start.value_or(-99);
  }
}

TEST(FindTextReverse, Table) {
  const FindCase cases[] = {
      {"a.b.c", ".", {}, false, 4},
      {"a.b.c", ".", 99, false, 4},
      {"a.b.c", ".", 5, false, 4},   // wholly before position 5
      {"a.b.c", ".", 4, false, 2},
      {"a.b.c", ".", 2, false, -1},
      {"a.b.c", ".", 1, false, -1},
      {"a.b.c", ".", 0, false, -1},
      {"a.b.c.", ".", 6, false, 4},  // a dot in the last byte is passed over
      {"aXbx", "x", {}, true, 4},
      {"aXbx", "X", {}, false, 2},
      {kHiddenA + "A" + kHiddenA, "A", {}, false, 3},
      {"abc", "", {}, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findTextReverse(c.text, c.sought, c.start, c.ignoreCase), c.expected)
        << "text=" << c.text << " sought=" << c.sought << " start=" << c.start.value_or(-99);
  }
}

struct ReplaceCase {
  std::string text, sought, replacement;
  std::optional<int> start, count;
  bool caseSensitive;
  std::string expected;
};

TEST(ReplaceText, Table) {
  const ReplaceCase cases[] = {
      {"a\"b\"c", "\"", "", {}, {}, false, "abc"},
      {"aaa", "a", "aa", {}, {}, false, "aaaaaa"},  // replacements are not rescanned
      {"abab", "ab", "x", {}, 1, false, "xab"},
      {"abab", "ab", "x", 2, {}, false, "abx"},      // bytes before the start stay
      {"abab", "ab", "x", {}, 0, false, "abab"},
      {"abab", "ab", "x", {}, -1, false, "abab"},
      {"abab", "ab", "x", 9, {}, false, "abab"},
      {"abab", "", "x", {}, {}, false, "abab"},
      {"", "a", "x", {}, {}, false, ""},
      {"AbaB", "ab", "-", {}, {}, false, "--"},      // case ignored unless asked
      {"AbaB", "ab", "-", {}, {}, true, "AbaB"},
      {kHiddenA + "A", "A", "b", {}, {}, true, kHiddenA + "b"},
      {kZhong + " " + kZhong, kZhong, kWen, {}, {}, true, kWen + " " + kWen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replaceText(c.text, c.sought, c.replacement, c.start, c.count, c.caseSensitive),
              c.expected)
        << "text=" << c.text << " sought=" << c.sought;
  }
}

TEST(SplitText, KeepsInnerEmptyFieldsButNotAnEmptyLastOne) {
  EXPECT_EQ(splitText("a,b"), (TextArray{"a", "b"}));
  EXPECT_EQ(splitText(";a;;b;", ";"), (TextArray{"", "a", "", "b"}));
  EXPECT_EQ(splitText(";", ";"), (TextArray{""}));
  EXPECT_EQ(splitText("", ";"), TextArray{});
  EXPECT_EQ(splitText("a;b", ""), (TextArray{"a;b"}));
  EXPECT_EQ(splitText("a; b; c", "; ", 2), (TextArray{"a", "b"}));
  EXPECT_EQ(splitText("a;b", ";", 0), TextArray{});
  // The separator never matches inside a two-byte character, and never folds case.
  EXPECT_EQ(splitText(kHiddenA + "A" + kHiddenA, "A"), (TextArray{kHiddenA, kHiddenA}));
  EXPECT_EQ(splitText("aXbxc", "x"), (TextArray{"aXb", "c"}));
}

TEST(CompareText, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(compareText("abc", "ABC", false), 0);
  EXPECT_NE(compareText("abc", "ABC", true), 0);
  EXPECT_LT(compareText("ab", "abc", true), 0);
  EXPECT_GT(compareText("b", "a", true), 0);
  EXPECT_GT(compareText("\xD6\xD0", "a", true), 0);  // bytes compare unsigned
  EXPECT_NE(compareText("\xC0", "\xE0", false), 0);   // no folding above ASCII
  EXPECT_TRUE(textEquals("", std::string()));
  EXPECT_FALSE(textEquals("a", "A"));
}

TEST(TextCuts, CountBytesAndClampToTheText) {
  EXPECT_EQ(textLeft("abc", 2), "ab");
  EXPECT_EQ(textLeft("abc", 9), "abc");
  EXPECT_EQ(textLeft("abc", 0), "");
  EXPECT_EQ(textLeft("abc", -1), "");
  EXPECT_EQ(textRight("abc", 2), "bc");
  EXPECT_EQ(textRight("abc", 9), "abc");
  EXPECT_EQ(textRight("abc", -3), "");
  EXPECT_EQ(textMid("abcde", 2, 3), "bcd");
  EXPECT_EQ(textMid("abcde", 4, 99), "de");
  EXPECT_EQ(textMid("abcde", 0, 2), "");
  EXPECT_EQ(textMid("abcde", 6, 1), "");
  EXPECT_EQ(textMid("abcde", 1, 0), "");
  EXPECT_EQ(textLeft(kZhong, 1), "\xD6");  // may cut a two-byte character
  EXPECT_EQ(textLength(kZhong + "a"), 3);
}

TEST(TrimSpaces, RemovesOnlyAsciiAndFullWidthSpaces) {
  EXPECT_EQ(trimSpaces("  a b  "), "a b");
  EXPECT_EQ(trimSpaces(kWideSpace + " a" + kWideSpace), "a");
  EXPECT_EQ(trimSpaces("\ta\r\n"), "\ta\r\n");
  EXPECT_EQ(trimSpaces("   "), "");
  EXPECT_EQ(trimSpaces(""), "");
  // "\xB0\xA1" + "\xA1" ends with A1 A1 as bytes, but the last character is not a space.
  EXPECT_EQ(trimSpaces("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
  EXPECT_EQ(trimSpaces("\xA1"), "\xA1");  // a lone lead byte is not a space
}

TEST(LowerText, LeavesTwoByteCharactersAlone) {
  EXPECT_EQ(lowerText("AbC-Z"), "abc-z");
  EXPECT_EQ(lowerText(kHiddenA + "A"), kHiddenA + "a");
  EXPECT_EQ(lowerText("A\xC1"), "a\xC1");
}

TEST(ToText, FormatsNumbersAndStopsBytesAtZero) {
  EXPECT_EQ(toText(-21523), "-21523");
  EXPECT_EQ(toText(0.1), "0.1");
  EXPECT_EQ(toText(1.0 / 3.0), "0.3333333333333");
  EXPECT_EQ(toText(1e20), "1e+20");
  EXPECT_EQ(toText(ByteArray{'a', 'b', 0, 'c'}), "ab");
  EXPECT_EQ(toText(ByteArray{}), "");
  EXPECT_EQ(textToBytes("a\xD6\xD0"), (ByteArray{'a', 0xD6, 0xD0}));
}

TEST(BadInput, LongAndOddTextsGiveDefinedResults) {
  std::string big(1 << 20, 'a');
  big += "\xD6";  // a lone lead byte at the very end
  EXPECT_EQ(findText(big, "b"), -1);
  EXPECT_EQ(findText(big, "\xD6"), static_cast<int>(big.size()));
  EXPECT_EQ(replaceText(big, "a", "").size(), 1u);
  EXPECT_EQ(splitText(big, "a").size(), static_cast<size_t>(1 << 20) + 1);
  const std::string invalid("\xFF\xFF\x80\x00\x81", 5);
  EXPECT_EQ(findText(invalid, std::string(1, '\0')), -1);  // the zero is 0x80's second byte
  EXPECT_EQ(findText(invalid, "\x81"), 5);
  EXPECT_EQ(trimSpaces(invalid), invalid);
  EXPECT_EQ(lowerText(invalid), invalid);
}

}  // namespace
