/*
 * Checks the conversion between GBK text and UTF-16 stored low byte first, and the textBetween
 * search over GBK text. The tables pin down where a terminator is added or read, what odd bytes
 * and lone surrogates become, and how start, case and empty markers change the search.
 */
#include "http/code_page_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/codepage/code_page.h"

namespace {

TEST(ToWide, TerminatorAndCodePage) {
  EXPECT_EQ(toWide(""), ByteArray{});
  EXPECT_EQ(toWide("", true), ByteArray{});
  // Each character takes two bytes, low byte first; by default or with false two zero bytes end
  // the array, and true leaves them off.
  EXPECT_EQ(toWide("ab"), (ByteArray{0x61, 0, 0x62, 0, 0, 0}));
  EXPECT_EQ(toWide("ab", true), (ByteArray{0x61, 0, 0x62, 0}));
  EXPECT_EQ(toWide("ab", false), (ByteArray{0x61, 0, 0x62, 0, 0, 0}));
  // A two-byte GBK character becomes one UTF-16 unit, 0x4E2D, written as 0x2D then 0x4E.
  EXPECT_EQ(toWide("\xD6\xD0"), (ByteArray{0x2D, 0x4E, 0, 0}));
}

TEST(FromWide, Table) {
  const struct {
    ByteArray wide;
    GbkText expected;
  } cases[] = {
      {{0x61, 0, 0x62, 0, 0, 0}, "ab"},
      {{0x61, 0, 0x62, 0}, "ab"},
      {{0x61, 0, 0, 0, 0x62, 0}, "a"},
      {{0x61, 0, 0x62}, "a"},
      {{}, ""},
      {{0x61}, ""},
      {{0x2D, 0x4E}, "\xD6\xD0"},
      {{0x00, 0xD8, 0x61, 0}, "?a"},  // a lone surrogate
  };
  // Reading stops at the first zero unit or at a last byte without its pair.
  for (const auto& c : cases) EXPECT_EQ(fromWide(c.wide), c.expected);
}

TEST(FromWide, RoundTripsToWide) {
  const GbkText text = gbkFromUtf8("中文 text，全角");
  EXPECT_EQ(fromWide(toWide(text)), text);
  EXPECT_EQ(fromWide(toWide(text, true)), text);
}

struct BetweenCase {
  GbkText text, left, right;
  std::optional<int> start;
  std::optional<bool> ignoreCase;
  GbkText expected;
};

TEST(TextBetween, Table) {
  const GbkText quote = gbkFromUtf8("#引号");
  // Start is a 1-based position: in a;b;c; start 3 finds the ; at 4 and gives c, 99 gives nothing,
  // and -5 acts as if omitted.
  const BetweenCase cases[] = {
      {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", {}, {}, " a=1"},
      {"a;b;c;", ";", ";", {}, {}, "b"},
      {"a;b;c;", ";", ";", 3, {}, "c"},
      {"a;b;c;", ";", ";", 99, {}, ""},
      {"a;b;c;", ";", ";", -5, {}, "b"},
      {"xAyBz", "a", "b", {}, {}, ""},
      {"xAyBz", "a", "b", {}, true, "y"},
      {"say \"hi\" and \"bye\"", quote, quote, {}, {}, "hi"},
      {"k=\"v\"", "k=" + quote, quote, {}, {}, "v"},
      {"abc", "", "c", {}, {}, "ab"},
      {"abc", "a", "", {}, {}, ""},
      {"abc", "c", "x", {}, {}, ""},
      {"k=v", "x", "=", {}, {}, ""},
      {"", "a", "b", {}, {}, ""},
      {"a;;b", ";", ";", {}, {}, ""},
      // A marker never matches inside a two-byte character (0x81 0x3B holds ";").
      {"x\x81;y;z;", ";", ";", {}, {}, "z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected)
        << "text=" << c.text << " left=" << c.left << " right=" << c.right;
  }
}

}  // namespace
