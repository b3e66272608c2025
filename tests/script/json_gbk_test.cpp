// Texts in GBK inside the document: a string whose characters are all ASCII or codes of
// the code page is kept as its GBK bytes, any other as UTF-8, and nothing a caller sees
// tells the two apart. Member names read from one text share their blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/codepage/gbk_tables.h"
#include "script/detail/json_gbk.h"
#include "script/script_json.h"

namespace {

std::string pairOf(int lead, int trail) { return {static_cast<char>(lead), static_cast<char>(trail)}; }

std::string escapeOf(char16_t unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
  return escape;
}

}  // namespace

// The reader and the writer keep GBK bytes by the ranges a code has, without the table:
// that holds only while the table's codes are exactly those ranges.
TEST(JsonGbk, CodesAreExactlyTheRangesTheReaderChecks) {
  int codes = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      bool inTable = codepage_detail::kGbkDecode[(lead - 0x80) << 8 | trail] != codepage_detail::kGbkNoCode;
      ASSERT_EQ(script::detail::isGbkCode(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)),
                inTable)
          << std::hex << lead << ' ' << trail;
      codes += inTable;
    }
  }
  EXPECT_EQ(codes, 23940);
}

// Every code, kept as its bytes or read from an escape (kept as UTF-8), is written back as
// those two bytes: no character of the table is one that the JSON text writes escaped.
TEST(JsonGbk, EveryCodeIsWrittenAsItsBytesFromEitherForm) {
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code = pairOf(lead, trail);
      const char16_t unit = codepage_detail::kGbkDecode[(lead - 0x80) << 8 | trail];
      ScriptJson json;
      ASSERT_TRUE(json.jsonParse("[\"" + code + "\",\"" + escapeOf(unit) + "\"]"));
      ASSERT_EQ(json.jsonStringify(), "[\"" + code + "\",\"" + code + "\"]") << std::hex << lead << ' ' << trail;
      ASSERT_EQ(json.jsonElementText(1), code);
    }
  }
}

// The same characters kept in GBK (left) and in UTF-8 (right: one escape beyond ASCII
// puts the whole string in UTF-8) read alike through every reading operation.
TEST(JsonGbk, BothFormsReadAlike) {
  struct Case {
    std::string gbkForm;   // JSON text of one string
    std::string utf8Form;  // the same string, with an escape that forces UTF-8
    std::string plain;     // its plain text
    std::string json;      // its JSON text
  };
  const std::string zhong = gbkFromUtf8("中");
  const std::string wen = gbkFromUtf8("文");
  const std::string yi = gbkFromUtf8("乗");       // 81 5C: a backslash as the second byte
  const std::string ding = gbkFromUtf8("丂");     // 81 40: a letter-range second byte
  const Case cases[] = {
      {"\"" + zhong + wen + "\"", "\"\\u4e2d" + wen + "\"", zhong + wen, "\"" + zhong + wen + "\""},
      {"\"" + zhong + "\\n\\\"\\\\\\u0041\"", "\"\\u4e2d\\n\\\"\\\\A\"", zhong + "\n\"\\A",
       "\"" + zhong + "\\n\\\"\\\\A\""},
      {"\"" + yi + ding + yi + "\"", "\"\\u4e57" + ding + yi + "\"", yi + ding + yi, "\"" + yi + ding + yi + "\""},
      {"\"a" + zhong + "\\u0000b\"", "\"a\\u4e2d\\u0000b\"", "a" + zhong, "\"a" + zhong + "\\u0000b\""},
      {"\"\x7f" + zhong + "\\t\"", "\"\\u007f\\u4e2d\\t\"", "\x7f" + zhong + "\t", "\"\\u007f" + zhong + "\\t\""},
  };
  for (const Case& c : cases) {
    for (const std::string& text : {c.gbkForm, c.utf8Form}) {
      ScriptJson json;
      ASSERT_TRUE(json.jsonParse("{\"s\":" + text + ",\"l\":[" + text + "]}")) << text;
      EXPECT_EQ(json.jsonGetText("s"), c.plain) << text;
      EXPECT_EQ(json.jsonGetText("s", true), c.json) << text;
      EXPECT_EQ(json.jsonElementText(0, "l"), c.plain) << text;
      EXPECT_EQ(json.jsonGetNumber("s"), 0) << text;
      EXPECT_EQ(json.jsonTypeOf("s"), ScriptJson::kTypeString) << text;
      EXPECT_EQ(json.jsonStringify(), "{\"s\":" + c.json + ",\"l\":[" + c.json + "]}") << text;
      ScriptJson object = json.jsonGetObject("l");
      EXPECT_EQ(object.jsonStringify(), "[" + c.json + "]") << text;
    }
  }
  // A number spelt in a string with Chinese beside it is no number in either form.
  const std::pair<std::string, double> numbers[] = {
      {"\"12" + zhong + "\"", 0}, {"\"12\\u4e2d\"", 0}, {"\" 12 \"", 12}, {"\"" + zhong + "12\"", 0}};
  for (const auto& [text, number] : numbers) {
    ScriptJson json;
    ASSERT_TRUE(json.jsonParse("{\"n\":" + text + "}")) << text;
    EXPECT_EQ(json.jsonGetNumber("n"), number) << text;
  }
}

// Values given as texts are kept as given when they are codes only, else converted; they
// read back the same either way.
TEST(JsonGbk, ValuesGivenAsTextsReadBack) {
  const std::string zhong = gbkFromUtf8("中");
  const std::string cases[] = {zhong + "abc" + zhong, std::string("x\x81\x30y"), std::string("\xd6"),
                               zhong + std::string("\x80\x41"), gbkFromUtf8("宽带提速") + "\\\"\n"};
  for (const std::string& value : cases) {
    ScriptJson json;
    json.jsonSetText("v", value);
    json.jsonPush(value, "l");
    std::string expected = gbkFromUtf8(utf8FromGbk(value));  // what crossing into Unicode and back gives
    EXPECT_EQ(json.jsonGetText("v"), expected) << value;
    EXPECT_EQ(json.jsonElementText(0, "l"), expected) << value;
    ScriptJson again;
    ASSERT_TRUE(again.jsonParse(json.jsonStringify())) << value;
    EXPECT_EQ(again.jsonGetText("v"), expected) << value;
  }
}

// Names with characters beyond ASCII, escapes among them, and names shared by many
// members: each member keeps its own name when others around it go and new ones come.
TEST(JsonGbk, NamesBeyondAsciiAndSharedNames) {
  const std::string title = gbkFromUtf8("标题");
  ScriptJson named;
  ASSERT_TRUE(named.jsonParse("{\"a\\n" + title + "\":1,\"" + title + "\":2,\"\\u6807\\u9898\":3}"));
  TextArray names;
  ASSERT_EQ(named.jsonMemberNames(&names), 2);
  EXPECT_EQ(names[0], "a\n" + title);
  EXPECT_EQ(names[1], title);
  EXPECT_EQ(named.jsonGetText(title), "3");  // the escaped name is the same name

  std::string text = "[";
  for (int i = 0; i < 300; ++i) {
    text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"" + title + "\":\"t" +
            std::to_string(i) + "\",\"tags\":[{\"k\":" + std::to_string(i) + "}]}";
  }
  ScriptJson list;
  ASSERT_TRUE(list.jsonParse(text + "]"));
  for (int i = 0; i < 150; ++i) list.jsonRemoveAt(i);  // every other record goes
  ScriptJson copy = list.jsonCopy();
  for (int i = 0; i < 150; ++i) {
    // New blocks may take the place of names given back: none of a member still there.
    copy.jsonSetElement(i, "{\"" + title + "x\":\"new\",\"idx\":" + std::to_string(i) + "}", true);
    copy.jsonSetElement(150 + i, "{\"id\":\"more\"}", true);
  }
  ASSERT_EQ(list.jsonCount(), 300);
  for (int i = 0; i < 150; ++i) {
    const std::string at = "[" + std::to_string(i) + "]";
    EXPECT_EQ(list.jsonGetText(at + "." + title + "x"), "new") << i;
    EXPECT_EQ(list.jsonGetText(at + ".idx"), std::to_string(i)) << i;
    EXPECT_EQ(list.jsonGetText("[" + std::to_string(150 + i) + "].id", true), "\"more\"") << i;
  }
  ScriptJson kept;
  ASSERT_TRUE(kept.jsonParse(text + "]"));
  for (int i = 299; i >= 0; i -= 2) kept.jsonRemoveAt(i);  // every odd record goes
  ASSERT_EQ(kept.jsonCount(), 150);
  for (int i = 0; i < 150; ++i) {
    ScriptJson record = kept.jsonElementObject(i);
    TextArray recordNames;
    ASSERT_EQ(record.jsonMemberNames(&recordNames), 3) << i;
    EXPECT_EQ(recordNames, (TextArray{"id", title, "tags"})) << i;
    EXPECT_EQ(record.jsonGetText(title), "t" + std::to_string(2 * i)) << i;
    EXPECT_EQ(record.jsonGetText("tags[0].k"), std::to_string(2 * i)) << i;
  }
}
