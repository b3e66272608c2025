#include "platform/codepage/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MultiByteToWideChar, SizeQueryThenConversionIncludingTheTerminator) {
  const char* text = "a\xD6\xD0";  // "a中"
  const int n = multiByteToWideChar(kCodePageGbk, 0, text, -1, nullptr, 0);
  ASSERT_EQ(n, 3);
  char16_t out[3] = {1, 1, 1};
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, text, -1, out, n), 3);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], u'\u4E2D');
  EXPECT_EQ(out[2], 0);
}

TEST(MultiByteToWideChar, FailuresGiveZero) {
  char16_t out[1];
  EXPECT_EQ(multiByteToWideChar(12345, 0, "a", -1, nullptr, 0), 0);  // unknown code page
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, "ab", 0, nullptr, 0), 0);
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, "ab", -1, out, 1), 0);  // buffer too small
}

TEST(WideCharToMultiByte, SizeQueryThenConversion) {
  const char16_t units[] = {u'\u4E2D', u'x'};
  const int n = wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units, 2, nullptr, 0);
  ASSERT_EQ(n, 3);
  std::string out(3, '\0');
  EXPECT_EQ(wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units, 2, out.data(), n), 3);
  EXPECT_EQ(out, "\xD6\xD0x");
}

TEST(CodePage, InvalidInputIsReplacedNotFatal) {
  // An invalid GBK byte and a lone lead byte at the end.
  EXPECT_EQ(gbkToUtf16("a\xFF" "b\xD6"), u"a\uFFFDb\uFFFD");
  // A character GBK lacks and a lone surrogate become "?".
  EXPECT_EQ(utf16ToGbk(u"a\U0001F600b"), "a?b");
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  EXPECT_EQ(utf16ToGbk(std::u16string_view(lone, 3)), "a?b");
}

TEST(CodePage, RoundTripsAndCharsets) {
  EXPECT_EQ(gbkFromUtf8("中文 OK"), "\xD6\xD0\xCE\xC4 OK");
  EXPECT_EQ(utf8FromGbk("\xD6\xD0\xCE\xC4 OK"), "中文 OK");
  EXPECT_EQ(gbkFromUtf8("€"), "\x80");  // code page 936 has the euro sign at 0x80
  std::u16string out;
  EXPECT_TRUE(charsetToUtf16("utf-8", "\xE4\xB8\xAD", out));
  EXPECT_EQ(out, u"\u4E2D");
  EXPECT_TRUE(charsetToUtf16("gb2312", "\xD6\xD0", out));
  EXPECT_EQ(out, u"\u4E2D");
  EXPECT_FALSE(charsetToUtf16("no-such-charset", "x", out));
  EXPECT_FALSE(charsetToUtf16("../../etc/x", "x", out));
  EXPECT_FALSE(charsetToUtf16("", "x", out));
}

TEST(CodePage, LargeTextsConvert) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += "\xD6\xD0z";
  const std::u16string units = gbkToUtf16(big);
  EXPECT_EQ(units.size(), 600000u);
  EXPECT_EQ(utf16ToGbk(units), big);
}

}  // namespace
