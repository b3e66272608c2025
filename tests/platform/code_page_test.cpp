#include "platform/codepage/code_page.h"
#include "platform/codepage/unicode_codecs.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// ICU's windows-936-2000 converter, the table's source, as the oracle: the one BMP unit
// of a two-byte code, or nothing.
class IcuWindows936 {
 public:
  IcuWindows936() {
    UErrorCode status = U_ZERO_ERROR;
    cnv_ = ucnv_open("windows-936-2000", &status);
    ucnv_setToUCallBack(cnv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  ~IcuWindows936() { ucnv_close(cnv_); }
  bool ok() const { return cnv_ != nullptr; }
  std::optional<char16_t> pair(int lead, int trail) {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(cnv_);
    const int n = ucnv_toUChars(cnv_, out, 4, in, 2, &status);
    if (U_FAILURE(status) || n != 1) return std::nullopt;
    return out[0];
  }

 private:
  UConverter* cnv_ = nullptr;
};

TEST(CodePage936, EveryTwoByteSequenceIsOneCharacterAndEveryCodeRoundTrips) {
  IcuWindows936 icu;
  ASSERT_TRUE(icu.ok());
  int codes = 0;
  std::u16string seen(0x10000, u'\0');
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0x01; trail <= 0xFF; ++trail) {
      const std::string pair = bytes({lead, trail});
      const std::u16string units = gbkToUtf16(pair);
      ASSERT_EQ(units.size(), 1u) << std::hex << lead << ' ' << trail;
      const std::optional<char16_t> expected = icu.pair(lead, trail);
      if (!expected || lead == 0x80 || lead == 0xFF) {
        EXPECT_EQ(units[0], u'\uFFFD') << std::hex << lead << ' ' << trail;
        continue;
      }
      ++codes;
      ASSERT_EQ(units[0], *expected) << std::hex << lead << ' ' << trail;
      ASSERT_EQ(utf16ToGbk(units), pair) << std::hex << lead << ' ' << trail;
      seen[units[0]] = 1;
    }
  }
  EXPECT_EQ(codes, 23940);  // 126 leads by 190 trails, user-defined areas included
  // Any other character is one "?": the table has nothing else to give.
  for (int unit = 0x80; unit < 0x10000; ++unit) {
    if (seen[unit] != 0) continue;
    ASSERT_EQ(utf16ToGbk(std::u16string(1, static_cast<char16_t>(unit))), "?") << std::hex << unit;
  }
}

TEST(CodePage936, CodesGlibcLacks) {
  const struct {
    int code;
    char16_t unit;
  } cases[] = {
      {0xAAA1, 0xE000}, {0xAFFE, 0xE233},                    // user-defined area AAA1-AFFE
      {0xF8A1, 0xE234}, {0xFEFE, 0xE4C5},                    // user-defined area F8A1-FEFE
      {0xA140, 0xE4C6}, {0xA141, 0xE4C7}, {0xA7A0, 0xE765},  // user-defined area A140-A7A0
      {0xA2E3, 0xE76C}, {0xA6D9, 0xE78D}, {0xA8BC, 0xE7C7}, {0xFE50, 0xE815},
      {0xFEA0, 0xE864}, {0xD6D0, 0x4E2D}, {0xA1A1, 0x3000},  // and two that glibc has
  };
  for (const auto& c : cases) {
    const std::string pair = bytes({c.code >> 8, c.code & 0xFF});
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_EQ(gbkToUtf16(pair), std::u16string(1, c.unit));
    EXPECT_EQ(utf16ToGbk(std::u16string(1, c.unit)), pair);
    // Not U+FFFD and its trail byte as a second character any more.
    EXPECT_EQ(gbkToUtf16("a" + pair + "b"), u"a" + std::u16string(1, c.unit) + u"b");
  }
}

TEST(CodePage936, InvalidInputIsOneReplacementPerCharacter) {
  const struct {
    std::string gbk;
    std::u16string expected;
  } cases[] = {
      {"a\xFF"
       "b\xD6",
       u"a\uFFFD\uFFFD"},  // FF takes "b" with it; a lone lead at the end
      {"\x81\x7F"
       "c",
       u"\uFFFDc"},  // 7F is no trail of a code
      {"\xA1\x0A"
       "d",
       u"\uFFFDd"},  // nor is anything below 0x40
      {"\x80"
       "A",
       u"\uFFFD"},  // 0x80 is a lead byte here, not the euro sign
      {"\xFF", u"\uFFFD"},
      {"\xD6", u"\uFFFD"},
      {"\xD6\xD0\xD6", u"\u4E2D\uFFFD"},
      {std::string("\xD6\0a", 3), std::u16string(u"\uFFFD\0a", 3)},  // a zero byte is never a trail
  };
  for (const auto& c : cases) EXPECT_EQ(gbkToUtf16(c.gbk), c.expected) << c.gbk;
}

TEST(CodePage936, CharactersGbkLacksBecomeOneQuestionMark) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  const struct {
    std::u16string units;
    std::string expected;
  } cases[] = {
      {u"a\U0001F600b", "a?b"},  // a surrogate pair is one character
      {std::u16string(lone, 4), "a?b?"},
      {u"\u20AC\uF8F5", "??"},  // the windows table's one-byte 0x80 and 0xFF
      {u"\uFFFD\u00AD\u200B", "???"},
      {u"\u4E2Dx", "\xD6\xD0x"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16ToGbk(c.units), c.expected) << c.expected;
}

TEST(CodePage936, LongRunsConvertWhole) {
  // ASCII runs go a block at a time: runs that end at every offset of a block.
  for (size_t run = 0; run < 40; ++run) {
    const std::string text = std::string(run, 'x') + "\xD6\xD0" + std::string(run, 'y') + "\xA1";
    std::u16string expected =
        std::u16string(run, u'x') + u"\u4E2D" + std::u16string(run, u'y') + u"\uFFFD";
    EXPECT_EQ(gbkToUtf16(text), expected) << run;
    expected.pop_back();
    EXPECT_EQ(utf16ToGbk(expected), text.substr(0, text.size() - 1)) << run;
  }
  std::string big;
  for (int i = 0; i < 300000; ++i) big += "\xD6\xD0z";
  const std::u16string units = gbkToUtf16(big);
  EXPECT_EQ(units.size(), 600000u);
  EXPECT_EQ(utf16ToGbk(units), big);
  // One invalid pair in ten: every one of them a single U+FFFD.
  std::string hostile;
  for (int i = 0; i < 100000; ++i) hostile += i % 10 == 0 ? "\xFF\x30" : "\xD6\xD0";
  const std::u16string read = gbkToUtf16(hostile);
  ASSERT_EQ(read.size(), 100000u);
  EXPECT_EQ(std::count(read.begin(), read.end(), u'\uFFFD'), 10000);
}

TEST(MultiByteToWideChar, SizeQueryThenConversionIncludingTheTerminator) {
  const char* text = "a\xD6\xD0\xD6";  // "a中" and a lone lead byte before the terminator
  const int n = multiByteToWideChar(kCodePageGbk, 0, text, -1, nullptr, 0);
  ASSERT_EQ(n, 4);
  char16_t out[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, text, -1, out, n), 4);
  EXPECT_EQ(std::u16string(out, 5), std::u16string(u"a\u4E2D\uFFFD\0\1", 5));
  EXPECT_EQ(multiByteToWideChar(0, 0, text, 3, out, 5), 2);  // code page 0 is GBK here
  EXPECT_EQ(multiByteToWideChar(kCodePageUtf8, 0, "\xE4\xB8\xAD", 3, out, 5), 1);
  EXPECT_EQ(out[0], u'\u4E2D');
}

TEST(MultiByteToWideChar, FailuresGiveZero) {
  char16_t out[1];
  EXPECT_EQ(multiByteToWideChar(12345, 0, "a", -1, nullptr, 0), 0);  // unknown code page
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, "ab", 0, nullptr, 0), 0);
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, "ab", -2, nullptr, 0), 0);
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, "ab", -1, out, 1), 0);  // buffer too small
  EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, "ab", -1, out, -1), 0);
}

TEST(WideCharToMultiByte, SizeQueryThenConversion) {
  const char16_t units[] = {u'\u4E2D', u'x', 0};
  const int n = wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units, 2, nullptr, 0);
  ASSERT_EQ(n, 3);
  std::string out(4, '\1');
  EXPECT_EQ(wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units, 2, out.data(), n), 3);
  EXPECT_EQ(out, "\xD6\xD0x\1");
  EXPECT_EQ(wideCharToMultiByte(kCodePageGbk, 0, units, -1, nullptr, 0), 4);
  EXPECT_EQ(wideCharToMultiByte(kCodePageGbk, 0, units, 2, out.data(), 2), 0);  // too small
  EXPECT_EQ(wideCharToMultiByte(kCodePageUtf8, 0, units, 2, out.data(), 4), 4);
  EXPECT_EQ(out, "中x");
  bool usedDefault = true;
  EXPECT_EQ(wideCharToMultiByte(99, 0, units, 2, nullptr, 0, nullptr, &usedDefault), 0);
  EXPECT_FALSE(usedDefault);
}

// The size query counts without converting (64 bytes or 8 units at a time); it must give
// what the conversion writes, into a buffer of exactly that size or a larger one, for
// texts that put runs, lone lead bytes, zero bytes and surrogates across every block edge.
TEST(CodePage936, SizeQueryAgreesWithTheConversion) {
  std::mt19937 random(936);
  const int kBytes[] = {'a', ' ', 0x00, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0xA1, 0xB0, 0xD6, 0xD0, 0xFE, 0xFF};
  const char16_t kUnits[] = {u'a', u'\0', 0x7F, 0x80, 0x4E00, 0x4E2D, 0x9FA5, 0x9FA6, 0x20AC, 0x3000,
                             0xFF01, 0xE000, 0xFFFD, 0xD800, 0xDBFF, 0xDC00, 0xDFFF};
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = 1 + random() % (round < 1500 ? 140 : 600);
    std::string gbk;
    for (std::size_t i = 0; i < length; ++i) {
      gbk += static_cast<char>(random() % 3 == 0 ? static_cast<int>(random() % 256) : kBytes[random() % std::size(kBytes)]);
    }
    const int n = multiByteToWideChar(kCodePageGbk, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    const std::u16string whole = gbkToUtf16(gbk);
    ASSERT_EQ(static_cast<std::size_t>(n), whole.size()) << round;
    // The count with the baseline instructions, where the processor has wider ones.
    ASSERT_EQ(codepage_detail::gbkDecodedLength(gbk, false), whole.size()) << round;
    std::u16string exact(static_cast<std::size_t>(n), u'\1');
    ASSERT_EQ(multiByteToWideChar(kCodePageGbk, 0, gbk.data(), static_cast<int>(gbk.size()), exact.data(), n), n);
    ASSERT_EQ(exact, whole) << round;
    std::u16string roomy(gbk.size() + 3, u'\1');
    ASSERT_EQ(multiByteToWideChar(kCodePageGbk, 0, gbk.data(), static_cast<int>(gbk.size()), roomy.data(),
                                  static_cast<int>(roomy.size())),
              n);
    ASSERT_EQ(roomy.substr(0, whole.size()), whole) << round;
    if (n > 1) {
      // One unit short: it fails, having written no further than the buffer (a vector of
      // exactly that size, which the address sanitizer watches).
      std::vector<char16_t> small(static_cast<std::size_t>(n - 1), u'\1');
      EXPECT_EQ(multiByteToWideChar(kCodePageGbk, 0, gbk.data(), static_cast<int>(gbk.size()), small.data(), n - 1), 0);
    }

    std::u16string units;
    for (std::size_t i = 0; i < length; ++i) {
      units += random() % 4 == 0 ? static_cast<char16_t>(random() % 0x10000) : kUnits[random() % std::size(kUnits)];
    }
    const int m = wideCharToMultiByte(kCodePageGbk, 0, units.data(), static_cast<int>(units.size()), nullptr, 0);
    const std::string encoded = utf16ToGbk(units);
    ASSERT_EQ(static_cast<std::size_t>(m), encoded.size()) << round;
    std::string out(static_cast<std::size_t>(m), '\1');
    ASSERT_EQ(wideCharToMultiByte(kCodePageGbk, 0, units.data(), static_cast<int>(units.size()), out.data(), m), m);
    ASSERT_EQ(out, encoded) << round;
    if (m > 1) {
      std::vector<char> small(static_cast<std::size_t>(m - 1), '\1');
      EXPECT_EQ(wideCharToMultiByte(kCodePageGbk, 0, units.data(), static_cast<int>(units.size()), small.data(), m - 1), 0);
    }
  }
}

// The size query counts CJK Unified Ideographs U+4E00..U+9FA5 as two bytes without the
// table: every one of them has a code.
TEST(CodePage936, EveryIdeographOfTheBasicBlockHasACode) {
  for (char16_t unit = 0x4E00; unit <= 0x9FA5; ++unit) {
    ASSERT_EQ(utf16ToGbk(std::u16string(1, unit)).size(), 2u) << std::hex << static_cast<int>(unit);
  }
}

// The UTF-8 codec against glibc's, with the same rule for bad bytes (one U+FFFD each,
// then on at the next byte), on random byte strings built from UTF-8 fragments.
std::u16string iconvUtf8Reference(const std::string& in) {
  iconv_t handle = iconv_open("UTF-16LE", "UTF-8");
  std::u16string out;
  size_t i = 0;
  while (i < in.size()) {
    char* src = const_cast<char*>(in.data() + i);
    size_t left = in.size() - i;
    char buffer[8];
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // One character at a time: offer growing prefixes until one converts.
    size_t taken = 0;
    for (size_t k = 1; k <= std::min<size_t>(4, left) && taken == 0; ++k) {
      src = const_cast<char*>(in.data() + i);
      size_t count = k;
      dst = buffer;
      room = sizeof buffer;
      if (iconv(handle, &src, &count, &dst, &room) != static_cast<size_t>(-1) && count == 0)
        taken = k;
      else if (errno == EILSEQ)
        break;
    }
    if (taken == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    for (char* p = buffer; p < dst; p += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                          static_cast<unsigned char>(p[1]) << 8));
    i += taken;
  }
  iconv_close(handle);
  return out;
}

TEST(Utf8, AgreesWithGlibcOnRandomInput) {
  const std::string fragments[] = {"a",        "\xC3\xA9",     "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                   "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                   "\x80",     "\xBF",         "\xC3",         "\xE4\xB8",
                                   "\xF0\x9F", "\xFE",         "\xFF",         "\xEF\xBF\xBF"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += fragments[random() % std::size(fragments)];
    std::u16string ours(static_cast<size_t>(text.size()) + 1, u'\0');
    const int n = text.empty() ? 0
                               : multiByteToWideChar(kCodePageUtf8, 0, text.data(),
                                                     static_cast<int>(text.size()), ours.data(),
                                                     static_cast<int>(ours.size()));
    ours.resize(static_cast<size_t>(n));
    ASSERT_EQ(ours, iconvUtf8Reference(text)) << testing::PrintToString(text);
  }
  EXPECT_EQ(utf8FromGbk("\xD6\xD0\xCE\xC4 OK"), "中文 OK");
  EXPECT_EQ(gbkFromUtf8("中文 OK \xFF"), "\xD6\xD0\xCE\xC4 OK ?");  // U+FFFD is not in GBK
  const char16_t lone[] = {u'a', 0xDC00};
  EXPECT_EQ(wideCharToMultiByte(kCodePageUtf8, 0, lone, 2, nullptr, 0), 2);  // "a?"
}

TEST(CharsetToUtf16, NamesAndBadBytes) {
  std::u16string out;
  EXPECT_TRUE(charsetToUtf16("utf-8", "\xE4\xB8\xAD", out));
  EXPECT_EQ(out, u"\u4E2D");
  EXPECT_TRUE(charsetToUtf16("gb2312", "\xD6\xD0", out));
  EXPECT_EQ(out, u"\u4E2D");
  EXPECT_TRUE(charsetToUtf16("euc-jp", "a\xFF\xA4\xA2\xA4", out));  // bad and cut-off bytes
  EXPECT_EQ(out, u"a\uFFFD\u3042\uFFFD");
  EXPECT_TRUE(charsetToUtf16("utf-8", "", out));
  EXPECT_EQ(out, u"");
  EXPECT_FALSE(charsetToUtf16("no-such-charset", "x", out));
  EXPECT_FALSE(charsetToUtf16("../../etc/x", "x", out));
  EXPECT_FALSE(charsetToUtf16("utf-8//TRANSLIT", "x", out));
  EXPECT_FALSE(charsetToUtf16("", "x", out));
  // Many bad bytes, each one U+FFFD, across the windows iconv is fed in.
  std::string hostile;
  for (int i = 0; i < 20000; ++i) hostile += "\xFF\xE3\x81\x82";
  ASSERT_TRUE(charsetToUtf16("utf-8", hostile, out));
  ASSERT_EQ(out.size(), 40000u);
  EXPECT_EQ(out.substr(0, 4), u"\uFFFD\u3042\uFFFD\u3042");
}

}  // namespace
