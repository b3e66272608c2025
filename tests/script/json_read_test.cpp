// Parsing, the JSON text and plain text of values, keys, counts, names and types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage/code_page.h"
#include "script/script_json.h"

namespace {

// Returns the object whatever jsonParse answered, so tests of refused or empty texts can still
// inspect what the failed parse left behind, such as the "null" or "" that jsonStringify then
// gives.
ScriptJson parsed(std::string_view text) {
  ScriptJson json;
  json.jsonParse(text);
  return json;
}

}  // namespace

// A default-built object already holds an empty object, not nothing: it writes "{}", has type code
// 4 (the object code, as TypeCodes shows) and counts zero members.
TEST(JsonRead, NewObjectIsEmptyObject) {
  ScriptJson json;
  EXPECT_EQ(json.jsonStringify(), "{}");
  EXPECT_EQ(json.jsonTypeOf(), ScriptJson::kTypeObject);
  EXPECT_EQ(json.jsonCount(), 0);
}

// One row of the table below: the text read, what jsonParse must return, and what jsonStringify
// must give afterwards.
struct ParseCase {
  const char* text;
  bool result;
  const char* stringified;
};

// The cases fall three ways. A value other than null returns true. A null value or a refused text
// returns false and writes "null". An empty or blank text returns false and writes "", so the
// written form tells no text from bad text. A repeated name keeps its first place but takes the
// last value: {"a":1,"b":2,"a":3} writes {"a":3,"b":2}. A number beyond a double writes null, and
// one too small writes 0.
TEST(JsonRead, ParseResultAndText) {
  const ParseCase cases[] = {
      {"{}", true, "{}"},
      {"[]", true, "[]"},
      {"0", true, "0"},
      {"false", true, "false"},
      {"\"abc\"", true, "\"abc\""},
      {"  {\"a\" : [1, 2.5, true] }\r\n", true, "{\"a\":[1,2.5,true]}"},
      {"null", false, "null"},
      {"<html>", false, "null"},
      {"{\"a\":1,}", false, "null"},
      {"{'a':1}", false, "null"},
      {"[1] [2]", false, "null"},
      {"", false, ""},
      {" \t\r\n", false, ""},
      {"{\"a\":1,\"b\":2,\"a\":3}", true, "{\"a\":3,\"b\":2}"},
      {"{\"code\":0.0}", true, "{\"code\":0}"},
      {"-0", true, "0"},
      {"1e400", true, "null"},
      {"[-1e400, 1e-400]", true, "[null,0]"},
      {"{\"__proto__\":{\"x\":1}}", true, "{\"__proto__\":{\"x\":1}}"},
  };
  // A fresh object for each case, so a value from one parse cannot leak into the next case's
  // check.
  for (const ParseCase& c : cases) {
    ScriptJson json;
    EXPECT_EQ(json.jsonParse(c.text), c.result) << c.text;
    EXPECT_EQ(json.jsonStringify(), c.stringified) << c.text;
  }
}

// The view spans all 11 bytes, zero included. The reader stops at the zero byte, so only "[1]" is
// read and the bytes after it are never looked at.
TEST(JsonRead, TextEndsAtFirstZeroByte) {
  ScriptJson json;
  EXPECT_TRUE(json.jsonParse(std::string_view("[1]\0garbage", 11)));
  EXPECT_EQ(json.jsonStringify(), "[1]");
}

// Numbers are written the way ECMAScript turns a Number into text. The digits are the shortest
// that read back to the same double, and exponent form is used from 1e21 up and below 1e-6. So
// 1e-6 writes 0.000001 but 1e-7 writes 1e-7, and 2^64 = 18446744073709551616 writes
// 18446744073709552000.
TEST(JsonRead, NumberForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"1000", "1000"},       {"-21523", "-21523"},     {"0.5", "0.5"},
      {"1e21", "1e+21"},      {"1e3", "1000"},          {"123456789012345680000", "123456789012345680000"},
      {"1e-6", "0.000001"},   {"1e-7", "1e-7"},         {"1.5e-7", "1.5e-7"},
      {"0.1", "0.1"},         {"-0.0", "0"},            {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"5e-324", "5e-324"},   {"123.456", "123.456"},   {"18446744073709551616", "18446744073709552000"},
  };
  for (const auto& [in, out] : cases) {
    ScriptJson json;
    // The number is read as an array member, and the same brackets are expected around its written
    // form.
    ASSERT_TRUE(json.jsonParse(std::string("[") + in + "]")) << in;
    EXPECT_EQ(json.jsonStringify(), std::string("[") + out + "]") << in;
  }
}

// jsonGetText with the JSON flag and jsonGetJson agree on every row. A present member gives its
// JSON text, so a string keeps its quotes and a present null gives "null". A missing member, or a
// reply that is not JSON, gives "".
TEST(JsonRead, CodeAsJsonText) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"code\":0.0}", "0"},         {"{\"code\":0}", "0"},
      {"{\"code\":1e3}", "1000"},      {"{\"code\":-21523}", "-21523"},
      {"{\"code\":null}", "null"},     {"{\"code\":true}", "true"},
      {"{\"code\":\"0\"}", "\"0\""},   {"{}", ""},
      {"<html>", ""},                  {"", ""},
      {"{\"code\":{\"a\":[1,{}]}}", "{\"a\":[1,{}]}"},
  };
  for (const auto& [reply, code] : cases) {
    EXPECT_EQ(parsed(reply).jsonGetText("code", true), code) << reply;
    EXPECT_EQ(parsed(reply).jsonGetJson("code"), code) << reply;
  }
}

// As plain text, with the flag left out or false, true gives "-1", false "0" and null "". A double
// gives at most 15 significant digits, so 0.1234567890123456 rounds to 0.123456789012346.
TEST(JsonRead, PlainText) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"abc\"", "abc"},          {"\"a\\\"b\\\\c\\n\"", "a\"b\\c\n"},
      {"true", "-1"},              {"false", "0"},
      {"null", ""},                {"-21523", "-21523"},
      {"2147483647", "2147483647"}, {"-2147483648", "-2147483648"},
      {"0.5", "0.5"},              {"1.5", "1.5"},
      {"0.1234567890123456", "0.123456789012346"},
  };
  for (const auto& [value, text] : cases) {
    ScriptJson json = parsed(std::string("{\"code\":") + value + "}");
    EXPECT_EQ(json.jsonGetText("code"), text) << value;
    EXPECT_EQ(json.jsonGetText("code", false), text) << value;
  }
  // A whole number beyond 32 bits comes back exactly, as jsonGetNumber returns a double.
  ScriptJson json = parsed("{\"big\":4294967296}");
  EXPECT_EQ(json.jsonGetNumber("big"), 4294967296.0);
  EXPECT_EQ(json.jsonGetText("missing"), "");
}

// A string holding a number converts, with blanks around it allowed: " -3 " gives -3 and "1e3"
// gives 1000. Trailing letters, "inf" or an empty string give 0. true gives -1, and false, null,
// objects and arrays give 0.
TEST(JsonRead, NumberOfValue) {
  const std::pair<const char*, double> cases[] = {
      {"12.5", 12.5},   {"\"12.5\"", 12.5}, {"\" -3 \"", -3},  {"\"1e3\"", 1000},
      {"\"abc\"", 0},   {"\"\"", 0},        {"\"12abc\"", 0},  {"\"inf\"", 0},
      {"true", -1},     {"false", 0},       {"null", 0},       {"{}", 0},
      {"[1]", 0},
  };
  for (const auto& [value, number] : cases) {
    ScriptJson json = parsed(std::string("{\"n\":") + value + "}");
    EXPECT_EQ(json.jsonGetNumber("n"), number) << value;
  }
  EXPECT_EQ(parsed("{}").jsonGetNumber("n"), 0);
  // An unquoted name inside brackets breaks the key grammar, as a[x] does below, so nothing is
  // reached and the number is 0.
  EXPECT_EQ(parsed("{\"n\":1}").jsonGetNumber("[n]"), 0);
}

enum class Outcome { present, missing, unreachable };

// One key with the expected jsonGetJson text, jsonHas answer and jsonTypeOf code for the document
// below.
struct KeyCase {
  const char* key;
  const char* text;  // jsonGetText with the JSON flag
  bool has;
  int type;
};

// Types: 2 number, 4 object, 5 array, 6 string. A final step that finds nothing gives 0, as does a
// present null. A step taken from a missing value, a null, a number or a string gives -1, and so
// does any key that breaks the grammar. -1 is also the code of a boolean, so "t" gives -1 while
// jsonHas is true. jsonHas is true only for a present value that is not null.
TEST(JsonRead, KeysPresentMissingUnreachable) {
  ScriptJson json = parsed(
      "{\"a\":{\"b\":[10,20]},\"s\":\"x\",\"z\":null,\"0\":\"zero\",\"q r\":1,"
      "\"$_x9\":2,\"n\":5,\"t\":true}");
  const KeyCase cases[] = {
      {"a.b[1]", "20", true, 2},
      {"a.b", "[10,20]", true, 5},
      {"a", "{\"b\":[10,20]}", true, 4},
      {"a.c", "", false, 0},           // missing
      {"a.c.d", "", false, -1},        // a step from a missing value
      {"a.b.x", "", false, 0},         // a name on an array
      {"a.b[2]", "", false, 0},        // beyond the end
      {"a.b[-1]", "", false, 0},       // negative
      {"a.b[1].x", "", false, 0},      // a step on a number
      {"a.b[1].x.y", "", false, -1},
      {"s.length", "", false, 0},      // a step on a string
      {"z", "null", false, 0},
      {"z.x", "", false, -1},          // a step from null
      {"t", "true", true, -1},
      {"0", "", false, -1},            // only digits: not a name
      {"['q r']", "", false, -1},      // index first: not for these operations
      {"a['b'][0]", "10", true, 2},
      {"a[\"b\"][1]", "20", true, 2},
      {"$_x9", "2", true, 2},
      {"a..b", "", false, -1},
      {"a.", "", false, -1},
      {"a b", "", false, -1},
      {" a", "", false, -1},
      {"a[1", "", false, -1},
      {"a[x]", "", false, -1},
      {"a[]", "", false, -1},
      {"a['b]", "", false, -1},
      {"a['b\"]", "", false, -1},
      {"1a", "", false, -1},
      {"a-b", "", false, -1},
      {"a.b[0]+1", "", false, -1},
      {"a;x", "", false, -1},
      {"n[0]", "", false, 0},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(json.jsonGetJson(c.key), c.text) << c.key;
    EXPECT_EQ(json.jsonHas(c.key), c.has) << c.key;
    EXPECT_EQ(json.jsonTypeOf(c.key), c.type) << c.key;
  }
}

// A key that begins with an index works for jsonGetText and jsonCount. jsonGetJson, jsonHas and
// jsonTypeOf refuse it, giving "", false and -1. On an object, brackets reach names that cannot be
// a dotted step, such as "0", "-1" or "q r". A bare "0" is digits only, not a name, so it gives
// "".
TEST(JsonRead, IndexFirstKeys) {
  ScriptJson array = parsed("[5,6]");
  EXPECT_EQ(array.jsonGetText("[1]"), "6");
  EXPECT_EQ(array.jsonGetText("[1]", true), "6");
  EXPECT_EQ(array.jsonCount(), 2);
  EXPECT_EQ(array.jsonCount(""), 2);
  EXPECT_EQ(array.jsonGetJson("[1]"), "");
  EXPECT_FALSE(array.jsonHas("[1]"));
  EXPECT_EQ(array.jsonTypeOf("[1]"), -1);
  EXPECT_EQ(array.jsonGetText(""), "");
  EXPECT_EQ(array.jsonGetText("['1']"), "6");  // a quoted element index reaches the element

  ScriptJson object = parsed("{\"0\":\"zero\",\"q r\":{\"x\":[7]},\"-1\":\"m\"}");
  EXPECT_EQ(object.jsonGetText("0"), "");
  EXPECT_EQ(object.jsonGetText("[0]"), "zero");
  EXPECT_EQ(object.jsonGetText("['0']"), "zero");
  EXPECT_EQ(object.jsonGetText("[\"0\"]"), "zero");
  EXPECT_EQ(object.jsonGetText("[-1]"), "m");
  EXPECT_EQ(object.jsonGetText("['q r'].x[0]"), "7");
  EXPECT_EQ(object.jsonCount("['q r'].x"), 1);
  EXPECT_EQ(object.jsonGetObject("['q r']").jsonStringify(), "{\"x\":[7]}");
}

// Keys are given in GBK just like the text. Chinese names work as dotted steps, and the values
// come back as GBK.
TEST(JsonRead, UnicodeNameSteps) {
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(gbkFromUtf8("{\"代码\":{\"名称\":\"中文\"},\"a，b\":1}")));
  EXPECT_EQ(json.jsonGetText(gbkFromUtf8("代码.名称")), gbkFromUtf8("中文"));
  EXPECT_EQ(json.jsonGetJson(gbkFromUtf8("代码")), gbkFromUtf8("{\"名称\":\"中文\"}"));
  EXPECT_TRUE(json.jsonHas(gbkFromUtf8("代码.名称")));
  // A full-width comma is no letter: the key breaks the grammar.
  EXPECT_EQ(json.jsonTypeOf(gbkFromUtf8("a，b")), -1);
  // The quoted bracket form reaches the member whose name the dotted grammar refuses.
  EXPECT_EQ(json.jsonGetText(gbkFromUtf8("['a，b']")), "1");
}

// Which characters may begin a name step and which may go on one: Unicode letters
// (letter numbers included) begin and go on; decimal digits, full-width ones too, only go
// on; other numbers, marks of punctuation and symbols do neither. The members are
// always reached by a quoted name.
TEST(JsonRead, NameStepCharacterClasses) {
  // A character in UTF-8, whether a name step may begin with it, and whether it may follow the
  // first character of one.
  struct Case {
    const char* character;  // UTF-8
    bool begins;
    bool goesOn;
  };
  const Case cases[] = {
      {"A", true, true},   {"_", true, true},    {"$", true, true},    {"0", false, true},
      {"１", false, true},  // U+FF11 full-width digit: Nd
      {"Ａ", true, true},   // U+FF21 full-width letter: Lu
      {"中", true, true},   {"一", true, true},  {"龥", true, true},  {"ぁ", true, true},
      {"ㄅ", true, true},   {"α", true, true},   {"Я", true, true},   {"ü", true, true},
      {"ɑ", true, true},    // U+0251: Ll
      {"ˉ", true, true},    // U+02C9 modifier letter macron: Lm
      {"々", true, true},   // U+3005: Lm
      {"ー", true, true},   // U+30FC: Lm
      {"〆", true, true},   // U+3006: Lo
      {"〇", true, true},   // U+3007: Nl, a letter to ECMAScript
      {"Ⅻ", true, true},   // U+216B: Nl
      {"ⅰ", true, true},   // U+2170: Nl
      {"①", false, false},  // U+2460: No, not a decimal digit
      {"㈠", false, false},  // U+3220: No
      {"·", false, false},   // U+00B7: Po
      {"×", false, false},   {"÷", false, false},  {"°", false, false},  {"℃", false, false},
      {"¨", false, false},   // U+00A8: Sk
      {"゛", false, false},  // U+309B: Sk
      {"＿", false, false},  // U+FF3F: Pc, not "_"
      {"＄", false, false},  // U+FF04: Sc, not "$"
      {"、", false, false},  {"，", false, false},  {"　", false, false},  {"…", false, false},
      {"→", false, false},   {"─", false, false},   {"■", false, false},  {"￥", false, false},
  };
  // Each character makes two members, one name beginning with it and one ending with it. The
  // quoted bracket form reaches both whatever the class, so a plain key that fails is the
  // grammar's refusal, not a missing member.
  for (const Case& c : cases) {
    const std::string character = c.character;
    // The character must survive GBK and back, or it could not be written into the GBK text at
    // all.
    ASSERT_EQ(utf8FromGbk(gbkFromUtf8(character)), character) << "not in GBK: " << character;
    const std::string first = character + "x";
    const std::string later = "x" + character;
    ScriptJson json;
    ASSERT_TRUE(json.jsonParse(gbkFromUtf8("{\"" + first + "\":1,\"" + later + "\":2}"))) << character;
    EXPECT_EQ(json.jsonGetText(gbkFromUtf8(first)), c.begins ? "1" : "") << character;
    EXPECT_EQ(json.jsonTypeOf(gbkFromUtf8(first)), c.begins ? 2 : -1) << character;
    EXPECT_EQ(json.jsonHas(gbkFromUtf8(later)), c.goesOn) << character;
    EXPECT_EQ(json.jsonGetText(gbkFromUtf8("['" + first + "']")), "1") << character;
    EXPECT_EQ(json.jsonGetText(gbkFromUtf8("['" + later + "']")), "2") << character;
    // Writes follow the same grammar.
    json.jsonSetText(gbkFromUtf8(first), "w");
    EXPECT_EQ(json.jsonGetText(gbkFromUtf8("['" + first + "']")), c.begins ? "w" : "1") << character;
  }
}

// The document, the key whose members are listed, and the names expected in order.
TEST(JsonRead, CountAndMemberNames) {
  struct Case {
    const char* document;
    const char* key;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"{\"b\":1,\"a\":2}", "", {"b", "a"}},
      {"{}", "", {}},
      {"{\"s\":\"abc\",\"n\":1,\"t\":true}", "s", {}},
      {"{\"s\":\"abc\",\"n\":1,\"t\":true}", "n", {}},
      {"{\"s\":\"abc\",\"n\":1,\"t\":true}", "t", {}},
      {"{\"o\":{\"y\":1,\"x\":2,\"y\":3}}", "o", {"y", "x"}},
      {"{\"l\":[1,[2],{}]}", "l", {"0", "1", "2"}},
      {"{\"l\":[1]}", "missing", {}},
      {"{\"l\":[1]}", "l.x.y", {}},
      {"[true,false]", "", {"0", "1"}},
      {"null", "", {}},
  };
  for (const Case& c : cases) {
    ScriptJson json = parsed(c.document);
    // The list starts with a stale entry, and it must end up holding exactly the expected names.
    // So jsonMemberNames replaces the list rather than appending, and leaves it empty when there
    // is nothing to name. Array members are named by index ("0", "1", ...). A repeated object name
    // appears once, in its first place.
    TextArray names{"stale"};
    EXPECT_EQ(json.jsonMemberNames(&names, c.key), static_cast<int>(c.names.size())) << c.document;
    EXPECT_EQ(names, c.names) << c.document;
    EXPECT_EQ(json.jsonCount(c.key), static_cast<int>(c.names.size())) << c.document;
  }
  // With no list given, the count is still returned.
  EXPECT_EQ(parsed("{\"b\":1,\"a\":2}").jsonMemberNames(nullptr), 2);
}

// The root's type comes back when the key is left out or is "". An empty text gives 0, as a null
// does.
TEST(JsonRead, TypeCodes) {
  ScriptJson json = parsed("{\"s\":\"x\",\"n\":1,\"o\":{},\"l\":[],\"z\":null,\"t\":true,\"f\":false}");
  const std::pair<const char*, int> cases[] = {
      {"s", 6}, {"n", 2}, {"o", 4}, {"l", 5}, {"z", 0}, {"t", -1}, {"f", -1}, {"nope", 0}, {"nope.x", -1},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(json.jsonTypeOf(key), type) << key;
  EXPECT_EQ(json.jsonTypeOf(), 4);
  EXPECT_EQ(parsed("[1]").jsonTypeOf(), 5);
  EXPECT_EQ(parsed("[1]").jsonTypeOf(""), 5);
  EXPECT_EQ(parsed("\"s\"").jsonTypeOf(), 6);
  EXPECT_EQ(parsed("3").jsonTypeOf(), 2);
  EXPECT_EQ(parsed("true").jsonTypeOf(), -1);
  EXPECT_EQ(parsed("null").jsonTypeOf(), 0);
  EXPECT_EQ(parsed("").jsonTypeOf(), 0);
}

TEST(JsonRead, StringEscapes) {
  // Each character as JSON text, read from an escape in the source.
  const std::pair<const char*, const char*> cases[] = {
      {"\\\"", "\\\""},         {"\\\\", "\\\\"},         {"\\/", "/"},
      {"\\b", "\\b"},           {"\\t", "\\t"},           {"\\n", "\\n"},
      {"\\f", "\\f"},           {"\\r", "\\r"},           {"\\u0000", "\\u0000"},
      {"\\u0001", "\\u0001"},   {"\\u001f", "\\u001f"},   {"\\u007f", "\\u007f"},
      {"\\u0080", "\\u0080"},   {"\\u009f", "\\u009f"},   {"\\u00ad", "\\u00ad"},
      {"\\u0600", "\\u0600"},   {"\\u0604", "\\u0604"},   {"\\u070f", "\\u070f"},
      {"\\u17b4", "\\u17b4"},   {"\\u17b5", "\\u17b5"},   {"\\u200c", "\\u200c"},
      {"\\u200f", "\\u200f"},   {"\\u2028", "\\u2028"},   {"\\u2029", "\\u2029"},
      {"\\u202f", "\\u202f"},   {"\\u2060", "\\u2060"},   {"\\u206f", "\\u206f"},
      {"\\ufeff", "\\ufeff"},   {"\\ufff0", "\\ufff0"},   {"\\uffff", "\\uffff"},
      {"\\u0041", "A"},         {"'", "'"},               {"\\u00a0", "?"},
  };
  for (const auto& [in, out] : cases) {
    ScriptJson json = parsed(std::string("{\"s\":\"<") + in + ">\"}");
    EXPECT_EQ(json.jsonGetText("s", true), std::string("\"<") + out + ">\"") << in;
  }
  // Characters just outside the escaped ranges stay themselves (shown here as GBK).
  ScriptJson json = parsed("{\"s\":\"\\u4e2d\\u00b7\"}");
  EXPECT_EQ(json.jsonGetText("s", true), gbkFromUtf8("\"中·\""));
}

TEST(JsonRead, MemberWithQuoteBackslashTabLineSeparator) {
  ScriptJson json = parsed("{\"m\":\"\\\"\\\\\\t\\u2028\"}");
  EXPECT_EQ(json.jsonGetText("m", true), "\"\\\"\\\\\\t\\u2028\"");
  // Quote, backslash and tab take two bytes each, and U+2028 takes six, inside the two quotes: 2 +
  // 2 + 2 + 2 + 6 = 14.
  EXPECT_EQ(json.jsonGetText("m", true).size(), 2 + 2 + 2 + 2 + 6u);
}

TEST(JsonRead, GbkTextsCrossAsUnicode) {
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(gbkFromUtf8("{\"名\":\"值\\u4e2d\"}")));
  EXPECT_EQ(json.jsonGetText(gbkFromUtf8("名")), gbkFromUtf8("值中"));
  TextArray names;
  ASSERT_EQ(json.jsonMemberNames(&names), 1);
  EXPECT_EQ(names[0], gbkFromUtf8("名"));
  EXPECT_EQ(json.jsonStringify(), gbkFromUtf8("{\"名\":\"值中\"}"));
  // A character beyond GBK comes out as "?".
  ScriptJson emoji = parsed("[\"\\ud83d\\ude00\"]");
  EXPECT_EQ(emoji.jsonStringify(), "[\"?\"]");
}

// jsonGetObject gives an independent document holding a copy of the member, so writes to it leave
// the source as it was. A missing path gives an object that writes "" and has type 0.
TEST(JsonRead, GetObjectSharesNothing) {
  ScriptJson json = parsed("{\"a\":{\"b\":[10,20]},\"l\":[1,2]}");
  ScriptJson a = json.jsonGetObject("a");
  EXPECT_EQ(a.jsonStringify(), "{\"b\":[10,20]}");
  a.jsonSetText("c", "x");
  EXPECT_EQ(json.jsonGetJson("a"), "{\"b\":[10,20]}");
  EXPECT_EQ(a.jsonGetText("c"), "x");

  EXPECT_EQ(json.jsonGetObject("a.b[1]").jsonStringify(), "20");
  EXPECT_EQ(json.jsonGetObject("a.nope").jsonStringify(), "");
  EXPECT_EQ(json.jsonGetObject("a.nope").jsonTypeOf(), 0);
  EXPECT_EQ(json.jsonGetObject("a.nope.x").jsonStringify(), "");
  EXPECT_EQ(parsed("[[3]]").jsonGetObject("[0]").jsonStringify(), "[3]");
}

// jsonCopy shares one document, so a write through the copy shows in the source. jsonParse and
// jsonCreateEngine give only their own object a new document, and other copies keep the old one.
// The old document stays alive as long as any copy holds it.
TEST(JsonRead, CopySharesTheDocument) {
  ScriptJson source = parsed("{\"a\":1}");
  ScriptJson copy = source.jsonCopy();
  copy.jsonSetText("b", "x");
  EXPECT_EQ(source.jsonGetText("b"), "x");
  EXPECT_TRUE(source.jsonParse("[1]"));
  EXPECT_EQ(copy.jsonStringify(), "{\"a\":1,\"b\":\"x\"}");
  EXPECT_EQ(source.jsonStringify(), "[1]");
  // The document outlives the object that made it.
  ScriptJson survivor = [] {
    ScriptJson first = parsed("{\"k\":[1,2]}");
    return first.jsonCopy();
  }();
  EXPECT_EQ(survivor.jsonGetText("k[1]"), "2");
  // A new document from jsonCreateEngine leaves copies on the old one.
  ScriptJson other = survivor.jsonCopy();
  survivor.jsonCreateEngine();
  EXPECT_EQ(survivor.jsonStringify(), "{}");
  EXPECT_EQ(other.jsonStringify(), "{\"k\":[1,2]}");
}

// After a move the old object holds no document. Parsing returns false, reads give "" or 0, and
// its type is -1 rather than the 4 of a new object. jsonSetText and jsonPush do nothing, and the
// test carries on past them.
TEST(JsonRead, MovedFromObjectHoldsNothing) {
  ScriptJson json = parsed("{\"a\":1}");
  ScriptJson taken = std::move(json);
  EXPECT_EQ(taken.jsonGetText("a"), "1");
  // NOLINTNEXTLINE(bugprone-use-after-move): the empty state is what is tested
  EXPECT_FALSE(json.jsonParse("{}"));
  EXPECT_EQ(json.jsonStringify(), "");
  EXPECT_EQ(json.jsonGetText("a"), "");
  EXPECT_EQ(json.jsonTypeOf(), -1);
  EXPECT_EQ(json.jsonCount(), 0);
  json.jsonSetText("a", "b");
  json.jsonPush("x");
  EXPECT_EQ(json.jsonGetObject("a").jsonStringify(), "");
}
