#include "platform/text/gbk_text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "tests/fuzz/gbk_text_reference.h"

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


// Random GBK-ish texts: ASCII of both cases, valid and invalid pairs, bytes below 0x40
// after lead bytes, and often a lone lead byte at the end.
std::string randomText(std::mt19937& random, size_t length) {
  static const std::string fragments[] = {
      "a", "A", "b", "B", "x", ".", " ", "<", "\xD6\xD0", "\xCE\xC4", "\x81\x41", "\xC1\x61",
      "\xB0\xA1", "\xA1\xA1", "\xFF\x30", "\x80\x0A", "\x81\x7F", "\xD6", "\x41\xD6"};
  std::string text;
  while (text.size() < length) text += fragments[random() % std::size(fragments)];
  if (random() % 3 == 0) text += "\xD6";
  return text;
}

// Sought texts: stretches of the text itself at any byte offset (so many candidates lie
// inside two-byte characters), in any letter case, or random.
std::string randomSought(std::mt19937& random, const std::string& text) {
  std::string sought;
  if (random() % 4 != 0 && !text.empty()) {
    const size_t at = random() % text.size();
    sought = text.substr(at, 1 + random() % 6);
  } else {
    sought = randomText(random, 1 + random() % 4);
  }
  for (char& c : sought) {
    if (random() % 3 == 0 && std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
  }
  return sought;
}

TEST(FastPaths, AgreeWithOneCharacterAtATime) {
  std::mt19937 random(2024);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = randomText(random, random() % 200);
    const std::string sought = randomSought(random, text);
    const int start = static_cast<int>(random() % (text.size() + 3)) - 1;
    const bool ignoreCase = random() % 2 == 0;
    SCOPED_TRACE(testing::Message() << "text=" << testing::PrintToString(text)
                                    << " sought=" << testing::PrintToString(sought)
                                    << " start=" << start << " ignoreCase=" << ignoreCase);
    ASSERT_EQ(findText(text, sought, start, ignoreCase),
              reference::find(text, sought, start, ignoreCase));
    const int limit = start < 0 ? static_cast<int>(text.size()) + 1 : start;
    ASSERT_EQ(findTextReverse(text, sought, limit, ignoreCase),
              reference::findReverse(text, sought, limit, ignoreCase));
    ASSERT_EQ(replaceText(text, sought, "#", start, {}, !ignoreCase),
              reference::replace(text, sought, "#", start, !ignoreCase));
    ASSERT_EQ(splitText(text, sought), reference::split(text, sought));
  }
}

TEST(FastPaths, AgreeOnTextsBuiltToDefeatThem) {
  // Long runs of one pattern: a candidate at nearly every byte, most of them inside a
  // two-byte character, which sends the search to its linear fallback.
  const std::string runs[] = {"a", "\xC1\x41", "\xC1\x61", "\xB0\xB0", "ab"};
  for (const std::string& run : runs) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += run;
    for (const std::string& tail : {std::string(), std::string("b"), std::string("\xB0")}) {
      const std::string whole = "x" + text + tail;
      const std::string soughtTexts[] = {std::string(300, 'a') + "b", "\x41\xC1\x41",
                                         "\x61\xC1", "A\xC1" "a\xC1", "\xB0\xB0\xB0",
                                         "\xB0\xB0" "b", "aB"};
      for (const std::string& sought : soughtTexts) {
        for (const bool ignoreCase : {false, true}) {
          SCOPED_TRACE(testing::Message() << testing::PrintToString(run) << " tail "
                                          << testing::PrintToString(tail) << " sought "
                                          << testing::PrintToString(sought) << " " << ignoreCase);
          for (const int start : {1, 2, 3}) {
            ASSERT_EQ(findText(whole, sought, start, ignoreCase),
                      reference::find(whole, sought, start, ignoreCase));
          }
          const int end = static_cast<int>(whole.size()) + 1;
          ASSERT_EQ(findTextReverse(whole, sought, end, ignoreCase),
                    reference::findReverse(whole, sought, end, ignoreCase));
          ASSERT_EQ(replaceText(whole, sought, "#", 2, {}, !ignoreCase),
                    reference::replace(whole, sought, "#", 2, !ignoreCase));
        }
      }
    }
  }
  // Long random texts of few distinct bytes: dense candidates, found both by the fast
  // search and, once it gives up, by the fallback, with the boundaries still right.
  std::mt19937 random(99);
  const std::string fragments[] = {"a", "A", "\xC1\x41", "\xC1\x61", "\xC1", "\x41\xC1"};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    while (text.size() < 12000) text += fragments[random() % std::size(fragments)];
    const std::string sought = text.substr(random() % 11000, 1 + random() % 8);
    const int start = 1 + static_cast<int>(random() % 5);
    const bool ignoreCase = random() % 2 == 0;
    SCOPED_TRACE(testing::Message() << "round " << round << " sought "
                                    << testing::PrintToString(sought) << " " << ignoreCase);
    ASSERT_EQ(findText(text, sought, start, ignoreCase),
              reference::find(text, sought, start, ignoreCase));
    ASSERT_EQ(findTextReverse(text, sought, {}, ignoreCase),
              reference::findReverse(text, sought, static_cast<int>(text.size()) + 1, ignoreCase));
    ASSERT_EQ(replaceText(text, sought, "#", start, {}, !ignoreCase),
              reference::replace(text, sought, "#", start, !ignoreCase));
    ASSERT_EQ(splitText(text, sought), reference::split(text, sought));
  }
}

// A read-only text of more than 2 GiB of zero bytes whose last 2 MiB are writable:
// one zero-filled memory file mapped over and over, so it costs neither memory nor
// page faults on every byte.
class HugeText {
 public:
  static constexpr size_t kChunk = size_t{1} << 20;
  static constexpr size_t kSize = (size_t{1} << 31) + kChunk;

  HugeText() {
    const int zero = memfd_create("zero", 0);
    const int tail = memfd_create("tail", 0);
    if (zero < 0 || tail < 0 || ftruncate(zero, kChunk) != 0 || ftruncate(tail, 2 * kChunk) != 0)
      return;
    void* region = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    if (region != MAP_FAILED) {
      bytes_ = static_cast<char*>(region);
      size_t at = 0;
      bool mapped = true;
      for (; at + 2 * kChunk < kSize && mapped; at += kChunk)
        mapped = mmap(bytes_ + at, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, zero, 0) != MAP_FAILED;
      mapped = mapped && mmap(bytes_ + at, kSize - at, PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_FIXED, tail, 0) != MAP_FAILED;
      writableFrom_ = at;
      if (!mapped) {
        munmap(bytes_, kSize);
        bytes_ = nullptr;
      }
    }
    close(zero);
    close(tail);
  }
  ~HugeText() {
    if (bytes_ != nullptr) munmap(bytes_, kSize);
  }
  bool ok() const { return bytes_ != nullptr; }
  void put(size_t at, std::string_view what) {
    ASSERT_GE(at, writableFrom_);
    std::memcpy(bytes_ + at, what.data(), what.size());
  }
  std::string_view text() const { return {bytes_, kSize}; }

 private:
  char* bytes_ = nullptr;
  size_t writableFrom_ = 0;
};

// Positions are ints: an occurrence whose position would not fit in one is not found,
// and nothing wraps round to a negative number.
TEST(LongTexts, NothingBeyondTheIntRangeIsFound) {
  HugeText huge;
  ASSERT_TRUE(huge.ok());
  const size_t lastInRange = static_cast<size_t>(INT_MAX) - 1;  // 0-based, position INT_MAX
  huge.put(lastInRange - 20, "\xD6stuvwxyz");  // inside a two-byte character: not found
  huge.put(lastInRange, "abcdefgh");
  huge.put(lastInRange + 1000, "stuvwxyz");
  const std::string_view text = huge.text();
  EXPECT_EQ(findText(text, "abcdefgh", 200), INT_MAX);
  EXPECT_EQ(findText(text, "ABCDEFGH", {}, true), INT_MAX);
  EXPECT_EQ(findText(text, "stuvwxyz"), -1);
  EXPECT_EQ(findTextReverse(text, "STUVWXYZ", {}, true), -1);
  EXPECT_EQ(findTextReverse(text, "abcdefgh", INT_MAX), -1);  // must lie wholly before
  EXPECT_EQ(textLength(text), INT_MAX);
}

}  // namespace
