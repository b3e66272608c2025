// The "Adodb.Stream" class: decoding a page body through the HTTP code's sequence, the
// charset rules, the state rules and large bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/com/com_object.h"

namespace {

using namespace std::string_literals;

// Initializes COM on the current thread for the scope's lifetime; the stream tests need it because
// creation fails on a thread without COM, as CreationNeedsComOnTheThread shows.
struct ComScope {
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

// Copies each char as one byte; since string_view carries its length, embedded zero bytes are
// kept, which the zero-byte cases depend on.
ByteArray bytesOf(std::string_view text) { return ByteArray(text.begin(), text.end()); }

// What the HTTP code gets from one body: whether each access succeeded (creation, Type,
// Mode, Open, Write, Position, Type, Charset, ReadText, Close), and ReadText's result.
struct Decoded {
  // One entry per access in the order listed above, so index 7 is the Charset put and index 8 is
  // whether ReadText gave text.
  std::vector<bool> steps;
  VariantValue text;
};

// Every access is attempted and recorded even after an earlier one fails, so a refused Charset
// still lets ReadText run with the charset already in force, which the cases expecting an
// unchanged GBK body rely on.
Decoded decodeBody(std::string_view body, std::string_view charset) {
  Decoded d;
  ComObjectHolder stream;
  d.steps.push_back(comCreate(stream, "Adodb.Stream"));
  const VariantValue bytes = VariantValue::fromBytes(bytesOf(body));
  // Binary type comes first because Write of bytes is refused in text type.
  d.steps.push_back(comSetProperty(stream, "Type", 1));
  d.steps.push_back(comSetProperty(stream, "Mode", 3));
  d.steps.push_back(comCall(stream, "Open"));
  d.steps.push_back(comCall(stream, "Write", bytes));
  // Rewinding comes before the switch to text type, because a Type change at a non-zero Position
  // is refused and would leave the stream binary.
  d.steps.push_back(comSetProperty(stream, "Position", 0));
  d.steps.push_back(comSetProperty(stream, "Type", 2));
  d.steps.push_back(comSetProperty(stream, "Charset", charset));
  d.text = comCallVariant(stream, "ReadText");
  // ReadText returns no success flag, so its step counts as succeeded only when the result is of
  // text kind.
  d.steps.push_back(d.text.kind() == VariantValue::Kind::text);
  d.steps.push_back(comCall(stream, "Close"));
  return d;
}

// All ten steps succeed except that the Charset put follows accepted; false gives seven trues, a
// false, then two trues.
std::vector<bool> stepsWithCharset(bool accepted) {
  std::vector<bool> steps(10, true);
  steps[7] = accepted;
  return steps;
}

// Expected texts are GBK because variantToText converts ReadText's UTF-16 result to GBK, where
// characters GBK lacks and each U+FFFD become '?'; a refused charset name leaves the default gbk
// in force, so those bodies are given and expected in GBK.
TEST(AdodbStream, DecodesBodiesAsTheHttpCodeReadsThem) {
  ComScope com;
  struct Case {
    const char* what;
    std::string body;
    std::string charset;
    GbkText expected;
    bool charsetAccepted = true;
  };
  // The GB2312 label decodes a character only GBK has, a UTF-8 sequence cut off at the end gives
  // one '?' per byte, a zero byte survives, and a leading BOM yields no character.
  const std::vector<Case> cases = {
      {"utf-8 Chinese", "宽带提速：网页测试", "utf-8", gbkFromUtf8("宽带提速：网页测试")},
      {"utf-8, GBK bytes spelled out", "中文", "UTF-8", "\xD6\xD0\xCE\xC4"s},
      {"big5", "\xA4\xA4\xA4\xE5\xC1\x63\xC5\xE9"s, "big5", gbkFromUtf8("中文繁體")},
      {"GB2312 label on a GBK-only character", gbkFromUtf8("朱镕基"), "GB2312",
       gbkFromUtf8("朱镕基")},
      {"gbk", gbkFromUtf8("宽带"), "gbk", gbkFromUtf8("宽带")},
      {"GBK", gbkFromUtf8("宽带"), "GBK", gbkFromUtf8("宽带")},
      // A four-byte GB18030 character is one GBK lacks.
      {"gb18030", gbkFromUtf8("宽带") + "\x81\x30\x81\x30", "GB18030", gbkFromUtf8("宽带?")},
      // Half-width katakana are not in GBK; the backslash stays one (code page 932).
      {"shift_jis", "\xB1\xB2\x93\xFA\x96\x7B\\"s, "shift_jis", gbkFromUtf8("??日本\\")},
      {"unknown name", gbkFromUtf8("未知编码"), "x-no-such-charset", gbkFromUtf8("未知编码"),
       false},
      {"name charsetToUtf16 refuses", gbkFromUtf8("网页"), "utf-8\"><b>", gbkFromUtf8("网页"),
       false},
      {"empty name", gbkFromUtf8("网页"), "", gbkFromUtf8("网页"), false},
      {"invalid utf-8", "a\xFF" "b\xE4\xB8"s, "utf-8", "a?b??"},
      {"empty body", "", "utf-8", ""},
      {"zero byte in the middle", "ab\0cd"s, "utf-8", "ab\0cd"s},
      {"utf-8 BOM", "\xEF\xBB\xBF" "中文"s, "utf-8", gbkFromUtf8("中文")},
      {"Unicode with BOM", "\xFF\xFE\x2D\x4E"s, "Unicode", gbkFromUtf8("中")},
      {"utf-16 without BOM", "\x2D\x4E"s, "utf-16", gbkFromUtf8("中")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decodeBody(c.body, c.charset);
    EXPECT_EQ(d.steps, stepsWithCharset(c.charsetAccepted));
    EXPECT_EQ(variantToText(d.text), c.expected);  // as comCallText gives it
  }
}

// Checks the UTF-16 itself, so replacements show as U+FFFD instead of '?': one per invalid byte, a
// BOM dropped only at the very start and kept as U+FEFF later, and a character the windows-1258
// decoder holds back is still given out at the end or before a bad byte.
TEST(AdodbStream, ReadTextGivesUtf16WithReplacementsAndWithoutLeadingBom) {
  ComScope com;
  struct Case {
    const char* what;
    std::string body;
    const char* charset;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"invalid byte", "a\xFF" "b"s, "utf-8", u"a\uFFFDb"},
      {"sequence cut off at the end", "a\xE4\xB8"s, "utf-8", u"a\uFFFD\uFFFD"},
      {"undefined in big5", "\xA4\xA4\xFF"s, "big5", u"中\uFFFD"},
      {"bad byte in a shifted stretch", "\x1B$B0!\xFF" "0!"s, "iso-2022-jp", u"亜\uFFFD0!"},
      {"BOM at the start", "\xEF\xBB\xBF" "x"s, "utf-8", u"x"},
      {"BOM later is text", "x\xEF\xBB\xBF"s, "utf-8", u"x\uFEFF"},
      {"UTF-16LE BOM", "\xFF\xFE" "x\0"s, "utf-16le", u"x"},
      {"gb18030 BOM", "\x84\x31\x95\x33" "x"s, "gb18030", u"x"},
      {"zero byte", "a\0b"s, "utf-8", u"a\0b"s},
      {"last character a decoder holds back", "a\xC3"s, "windows-1258", u"a\u0102"},
      {"held-back character before a bad byte", "\xC3\x81"s, "windows-1258", u"\u0102\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decodeBody(c.body, c.charset);
    EXPECT_EQ(d.steps, stepsWithCharset(true));
    // ASSERT rather than EXPECT, so wideValue is never read from a result of another kind.
    ASSERT_EQ(d.text.kind(), VariantValue::Kind::text);
    EXPECT_EQ(d.text.wideValue(), c.expected);
  }
}

// Reading a text in pieces of a few units gives what one read gives: sequences cut
// between pieces, a stateful charset's shifts, a held-back character and the BOM.
TEST(AdodbStream, ReadTextInPiecesGivesWhatOneReadGives) {
  ComScope com;
  std::string chinese;
  // Each repetition is 9 bytes and the emoji decodes to a surrogate pair, so the 2700-byte body
  // after its BOM mixes pairs and replacements throughout.
  for (int i = 0; i < 300; ++i) chinese += "\xE4\xB8\xAD\xF0\x9F\x98\x80" "a\xFF";  // 中, 😀, a, bad
  const struct {
    const char* what;
    std::string body;
    const char* charset;
  } cases[] = {
      {"utf-8 with surrogate pairs and bad bytes", "\xEF\xBB\xBF" + chinese, "utf-8"},
      {"iso-2022-jp shifts", std::string(200, 'x') + "\x1B$B0!0!0!\x1B(Bz\x1B$B0!\xFF" "0!", "iso-2022-jp"},
      {"held-back characters", "a\xC3\xC3\xC3\x81" "b\xC3", "windows-1258"},
      {"cut off at the end", "ab\xE4\xB8", "utf-8"},
  };
  for (const auto& c : cases) {
    const VariantValue whole = decodeBody(c.body, c.charset).text;
    ASSERT_EQ(whole.kind(), VariantValue::Kind::text) << c.what;
    // 4096 units exceeds every decoded text here, so that size checks one full read followed by
    // the empty read that ends the loop.
    for (int piece : {1, 2, 3, 7, 4096}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      ComObjectHolder s;
      ASSERT_TRUE(comCreate(s, "Adodb.Stream"));
      // Mode is left at its starting value here, unlike decodeBody, so piecewise reading does not
      // depend on Mode 3.
      ASSERT_TRUE(comSetProperty(s, "Type", 1) && comCall(s, "Open") &&
                  comCall(s, "Write", VariantValue::fromBytes(bytesOf(c.body))) &&
                  comSetProperty(s, "Position", 0) && comSetProperty(s, "Type", 2) &&
                  comSetProperty(s, "Charset", c.charset));
      std::u16string read;
      for (;;) {
        // ReadText with a count gives at most that many UTF-16 units, except that a surrogate pair
        // is never split, so pieces of 1 may come back as 2.
        const VariantValue part = comCallVariant(s, "ReadText", piece);
        ASSERT_EQ(part.kind(), VariantValue::Kind::text);
        // A character of two units comes whole.
        ASSERT_LE(part.wideValue().size(), std::size_t(std::max(piece, 2)));
        // An empty text, not a failure, marks the end of the stream.
        if (part.wideValue().empty()) break;
        read += part.wideValue();
      }
      EXPECT_EQ(read, whole.wideValue());
      // Position and Size count bytes, so equality means even held-back and cut-off bytes were
      // consumed by the last pieces.
      EXPECT_EQ(comGetInt(s, "Position"), comGetInt(s, "Size"));
    }
  }
}

// Where charsetToUtf16 takes the name as it is and no BOM or held-back character is
// involved, both must read any bytes alike. The bodies are long enough for sequences
// to straddle the stream's 1 KB decoding windows.
TEST(AdodbStream, AgreesWithCharsetToUtf16OnArbitraryBytes) {
  ComScope com;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const char* charset : {"utf-8", "euc-jp", "iso-2022-jp", "koi8-r", "gb18030", "CP936"}) {
    for (int round = 0; round < 10; ++round) {
      // Starting with 'x' keeps the random bytes from forming a leading BOM, matching the
      // condition stated above; 5001 bytes span several 1 KB windows.
      std::string body = "x";
      for (int i = 0; i < 5000; ++i) body.push_back(static_cast<char>(byte(random)));
      SCOPED_TRACE(std::string(charset) + " round " + std::to_string(round));
      std::u16string expected;
      // The reference must accept the name, or there would be no expectation to compare against.
      ASSERT_TRUE(charsetToUtf16(charset, body, expected));
      const Decoded d = decodeBody(body, charset);
      ASSERT_EQ(d.text.kind(), VariantValue::Kind::text);
      EXPECT_EQ(d.text.wideValue(), expected);
    }
  }
  // Valid text whose sequences and shifts fall across window edges at every offset.
  const struct {
    const char* charset;
    std::string unit;
  } repeated[] = {
      {"iso-2022-jp", "\x1B$B0!\x1B(Ba"s},
      {"gb18030", "\x81\x30\x81\x30" "a"s},
      {"utf-8", "\xF0\x9F\x98\x80" "a"s},
  };
  for (const auto& r : repeated) {
    SCOPED_TRACE(r.charset);
    // The body grows by whole units until it reaches 5000 bytes, so it ends on a unit boundary,
    // and unit lengths that do not divide 1024 move the unit edges against each window edge.
    std::string body;
    while (body.size() < 5000) body += r.unit;
    std::u16string expected;
    ASSERT_TRUE(charsetToUtf16(r.charset, body, expected));
    // Confirms the repeated body is valid, so a mismatch points at window-edge handling rather
    // than at replacement rules.
    ASSERT_EQ(expected.find(u'\uFFFD'), std::u16string::npos);
    const Decoded d = decodeBody(body, r.charset);
    ASSERT_EQ(d.text.kind(), VariantValue::Kind::text);
    EXPECT_EQ(d.text.wideValue(), expected);
  }
}

// Snapshot of the four properties an access can change; the defaulted == lets EXPECT_EQ compare,
// and operator<< prints the fields on failure.
struct Status {
  int state, type, position, size;
  bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Status& s) {
  return os << "{state " << s.state << ", type " << s.type << ", position " << s.position
            << ", size " << s.size << "}";
}

// Reads in the order the tests' brace lists use, such as {1, 2, 0, 0}: State 1 after Open and 0
// when closed, Type 1 binary and 2 text, then Position and Size in bytes.
Status statusOf(const ComObjectHolder& s) {
  return {comGetInt(s, "State"), comGetInt(s, "Type"), comGetInt(s, "Position"),
          comGetInt(s, "Size")};
}

// Each case starts from a new stream, requires its preparation to succeed and its access to be
// refused, and expects exactly the status the preparation alone leaves, so a refusal must change
// nothing.
TEST(AdodbStream, RefusedAccessesChangeNothing) {
  ComScope com;
  using Access = std::function<bool(const ComObjectHolder&)>;
  const VariantValue abc = VariantValue::fromBytes(bytesOf("abc"));
  const Access open = [](const ComObjectHolder& s) { return comCall(s, "Open"); };
  // Leaves an open binary stream holding three bytes with Position at the end: status {1, 1, 3,
  // 3}.
  const Access binaryAbc = [&](const ComObjectHolder& s) {
    return comSetProperty(s, "Type", 1) && comCall(s, "Open") && comCall(s, "Write", abc);
  };
  // Rewinds before switching to text, since a Type change at Position 3 is refused; leaves {1, 2,
  // 0, 3}.
  const Access textAbc = [&](const ComObjectHolder& s) {
    return binaryAbc(s) && comSetProperty(s, "Position", 0) && comSetProperty(s, "Type", 2);
  };
  // Leaves the stream as created: closed, text type, empty, {0, 2, 0, 0}.
  const Access nothing = [](const ComObjectHolder&) { return true; };
  struct Case {
    const char* what;
    Access prepare;
    Access refused;
    Status after;
  };
  // Only bytes may be written, ReadText refuses counts of 0 and -2 while -1 later reads
  // everything, Open refuses a URL and a second Open, and Size and State refuse puts.
  const std::vector<Case> cases = {
      {"Write in text type", open,
       [&](const ComObjectHolder& s) { return comCall(s, "Write", abc); }, {1, 2, 0, 0}},
      {"Write on a closed stream",
       [](const ComObjectHolder& s) { return comSetProperty(s, "Type", 1); },
       [&](const ComObjectHolder& s) { return comCall(s, "Write", abc); }, {0, 1, 0, 0}},
      {"Write of a text",
       [](const ComObjectHolder& s) { return comSetProperty(s, "Type", 1) && comCall(s, "Open"); },
       [](const ComObjectHolder& s) { return comCall(s, "Write", "abc"); }, {1, 1, 0, 0}},
      {"Write of a number",
       [](const ComObjectHolder& s) { return comSetProperty(s, "Type", 1) && comCall(s, "Open"); },
       [](const ComObjectHolder& s) { return comCall(s, "Write", 5); }, {1, 1, 0, 0}},
      {"ReadText in binary type",
       [&](const ComObjectHolder& s) { return binaryAbc(s) && comSetProperty(s, "Position", 0); },
       [](const ComObjectHolder& s) { return comCall(s, "ReadText"); }, {1, 1, 0, 3}},
      {"ReadText on a closed stream", nothing,
       [](const ComObjectHolder& s) { return comCall(s, "ReadText"); }, {0, 2, 0, 0}},
      {"ReadText of no characters", textAbc,
       [](const ComObjectHolder& s) { return comCall(s, "ReadText", 0); }, {1, 2, 0, 3}},
      {"ReadText of a line", textAbc,
       [](const ComObjectHolder& s) { return comCall(s, "ReadText", -2); }, {1, 2, 0, 3}},
      {"Open twice", open, open, {1, 2, 0, 0}},
      {"Open of a URL", nothing,
       [](const ComObjectHolder& s) { return comCall(s, "Open", "http://example.com/"); },
       {0, 2, 0, 0}},
      {"Close when closed", nothing,
       [](const ComObjectHolder& s) { return comCall(s, "Close"); }, {0, 2, 0, 0}},
      {"Close twice",
       [](const ComObjectHolder& s) { return comCall(s, "Open") && comCall(s, "Close"); },
       [](const ComObjectHolder& s) { return comCall(s, "Close"); }, {0, 2, 0, 0}},
      {"Type change at a non-zero Position", binaryAbc,
       [](const ComObjectHolder& s) { return comSetProperty(s, "Type", 2); }, {1, 1, 3, 3}},
      {"Type other than binary or text", nothing,
       [](const ComObjectHolder& s) { return comSetProperty(s, "Type", 3); }, {0, 2, 0, 0}},
      {"Position beyond the size", binaryAbc,
       [](const ComObjectHolder& s) { return comSetProperty(s, "Position", 4); }, {1, 1, 3, 3}},
      {"negative Position", binaryAbc,
       [](const ComObjectHolder& s) { return comSetProperty(s, "Position", -1); }, {1, 1, 3, 3}},
      {"Position on a closed stream", nothing,
       [](const ComObjectHolder& s) { return comSetProperty(s, "Position", 0); }, {0, 2, 0, 0}},
      {"Size is read only", binaryAbc,
       [](const ComObjectHolder& s) { return comSetProperty(s, "Size", 1); }, {1, 1, 3, 3}},
      {"State is read only", nothing,
       [](const ComObjectHolder& s) { return comSetProperty(s, "State", 1); }, {0, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComObjectHolder s;
    ASSERT_TRUE(comCreate(s, "Adodb.Stream"));
    ASSERT_TRUE(c.prepare(s));
    EXPECT_FALSE(c.refused(s));
    EXPECT_EQ(statusOf(s), c.after);
  }
}

// A new stream is closed, of text type, with Mode 0 and Charset gbk; an accepted Charset reads
// back as written, letter case included, and a refused one leaves it unchanged.
TEST(AdodbStream, StartsClosedAsGbkTextAndKeepsModeAndCharset) {
  ComScope com;
  ComObjectHolder s;
  ASSERT_TRUE(comCreate(s, "Adodb.Stream"));
  EXPECT_EQ(statusOf(s), (Status{0, 2, 0, 0}));
  EXPECT_EQ(comGetInt(s, "Mode"), 0);
  EXPECT_EQ(comGetText(s, "Charset"), "gbk");
  EXPECT_TRUE(comSetProperty(s, "Mode", 3));
  EXPECT_EQ(comGetInt(s, "Mode"), 3);
  EXPECT_TRUE(comSetProperty(s, "Charset", "Big5"));
  EXPECT_FALSE(comSetProperty(s, "Charset", "no-such-charset"));
  EXPECT_EQ(comGetText(s, "Charset"), "Big5");
  // The refused name left big5 in force.
  ASSERT_TRUE(comSetProperty(s, "Type", 1) && comCall(s, "Open"));
  // Write also accepts a ByteArray passed directly, not only one wrapped by
  // VariantValue::fromBytes.
  ASSERT_TRUE(comCall(s, "Write", bytesOf("\xA4\xA4")));
  ASSERT_TRUE(comSetProperty(s, "Position", 0) && comSetProperty(s, "Type", 2));
  EXPECT_EQ(comCallText(s, "ReadText"), gbkFromUtf8("中"));
}

// Writes overwrite from Position and grow Size only past the end: BOM plus abc gives 6 bytes; XYZ
// at 4 replaces bc and adds one, size 7; Q at 3 replaces a and keeps 7, leaving BOM, Q, X, Y, Z.
TEST(AdodbStream, WriteOverwritesAtPositionAndReadTextStartsThere) {
  ComScope com;
  ComObjectHolder s;
  // ProgIDs match regardless of letter case.
  ASSERT_TRUE(comCreate(s, "ADODB.STREAM"));
  ASSERT_TRUE(comSetProperty(s, "Type", 1) && comCall(s, "Open"));
  ASSERT_TRUE(comCall(s, "Write", bytesOf("\xEF\xBB\xBF" "abc")));
  EXPECT_EQ(statusOf(s), (Status{1, 1, 6, 6}));
  ASSERT_TRUE(comSetProperty(s, "Position", 4));
  ASSERT_TRUE(comCall(s, "Write", bytesOf("XYZ")));
  EXPECT_EQ(statusOf(s), (Status{1, 1, 7, 7}));
  ASSERT_TRUE(comSetProperty(s, "Position", 3));
  ASSERT_TRUE(comCall(s, "Write", bytesOf("Q")));  // inside: the rest stays
  EXPECT_EQ(statusOf(s), (Status{1, 1, 4, 7}));
  ASSERT_TRUE(comSetProperty(s, "Position", 0) && comSetProperty(s, "Type", 2));
  ASSERT_TRUE(comSetProperty(s, "Charset", "utf-8"));
  ASSERT_TRUE(comSetProperty(s, "Position", 5));
  // Reading starts at Position, byte 5, so only Y and Z come back and Position moves to the end.
  EXPECT_EQ(comCallText(s, "ReadText"), "YZ");
  EXPECT_EQ(statusOf(s), (Status{1, 2, 7, 7}));
  const VariantValue atEnd = comCallVariant(s, "ReadText");
  ASSERT_EQ(atEnd.kind(), VariantValue::Kind::text);
  EXPECT_EQ(atEnd.wideValue(), u"");
  ASSERT_TRUE(comSetProperty(s, "Position", 0));
  // A count of -1 reads all the rest; from Position 0 the leading BOM is dropped, giving QXYZ.
  EXPECT_EQ(comCallText(s, "ReadText", -1), "QXYZ");
}

// Close empties the stream, setting Position and Size to 0 but keeping Type 1, and a new Open
// starts with no bytes.
TEST(AdodbStream, CloseDropsTheBytesAndOpenStartsEmpty) {
  ComScope com;
  ComObjectHolder s;
  ASSERT_TRUE(comCreate(s, "adodb.stream"));
  ASSERT_TRUE(comSetProperty(s, "Type", 1) && comCall(s, "Open"));
  ASSERT_TRUE(comCall(s, "Write", bytesOf("abc")));
  ASSERT_TRUE(comCall(s, "Close"));
  EXPECT_EQ(statusOf(s), (Status{0, 1, 0, 0}));
  ASSERT_TRUE(comCall(s, "Open"));
  EXPECT_EQ(statusOf(s), (Status{1, 1, 0, 0}));
}

// A new thread starts with no COM, so creation fails and leaves the holder empty until the thread
// initializes COM.
TEST(AdodbStream, CreationNeedsComOnTheThread) {
  std::thread([] {
    ComObjectHolder s;
    EXPECT_EQ(comInitCount(), 0);
    EXPECT_FALSE(comCreate(s, "Adodb.Stream"));
    EXPECT_TRUE(comIsEmpty(s));
    ComScope com;
    EXPECT_TRUE(comCreate(s, "Adodb.Stream"));
  }).join();
}

TEST(AdodbStream, TenMegabyteBodies) {
  ComScope com;
  constexpr std::size_t kSize = 10 * 1024 * 1024;
  const std::string unit = "宽带提速。";  // 15 bytes of UTF-8
  std::string body;
  while (body.size() + unit.size() <= kSize) body += unit;
  // Whole units that fit in 10 MiB: 10485760 / 15 gives 699050 units, 10485750 bytes.
  const std::size_t repeats = body.size() / unit.size();
  const Decoded valid = decodeBody(body, "utf-8");
  const GbkText gbkUnit = gbkFromUtf8(unit);
  std::string expected;
  for (std::size_t i = 0; i < repeats; ++i) expected += gbkUnit;
  EXPECT_TRUE(variantToText(valid.text) == expected);  // no 20 MB dump on failure

  // Every byte invalid: one U+FFFD each. Checked as UTF-16, because turning ten million
  // U+FFFD into GBK is the text conversion's cost, not this class's.
  const Decoded invalid = decodeBody(std::string(kSize, '\xFF'), "utf-8");
  ASSERT_EQ(invalid.text.kind(), VariantValue::Kind::text);
  EXPECT_TRUE(invalid.text.wideValue() == std::u16string(kSize, u'\uFFFD'));

  // A GBK page labelled utf-8: invalid and valid bytes alternate.
  const Decoded mislabelled = decodeBody(expected, "utf-8");
  ASSERT_EQ(mislabelled.text.kind(), VariantValue::Kind::text);
  // The expectation decodes one GBK unit as UTF-8 and repeats it, so it assumes each unit's bytes
  // decode the same alone as inside the body.
  std::u16string unitAsUtf8;
  ASSERT_TRUE(charsetToUtf16("utf-8", gbkUnit, unitAsUtf8));
  std::u16string mislabelledExpected;
  for (std::size_t i = 0; i < repeats; ++i) mislabelledExpected += unitAsUtf8;
  EXPECT_TRUE(mislabelled.text.wideValue() == mislabelledExpected);
}

}  // namespace
