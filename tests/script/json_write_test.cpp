// Setting members, arrays and elements, replacing the document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/codepage/code_page.h"
#include "script/script_json.h"

namespace {

// Parses into a fresh document returned by value; every text passed here is valid JSON, so the
// result of jsonParse is not looked at.
ScriptJson parsed(std::string_view text) {
  ScriptJson json;
  json.jsonParse(text);
  return json;
}

}  // namespace

TEST(JsonWrite, SetTextAppendsAndKeepsPlace) {
  ScriptJson json;
  json.jsonSetText("name", "abc");
  EXPECT_EQ(json.jsonStringify(), "{\"name\":\"abc\"}");
  json.jsonSetText("other", "1");
  // An existing name is replaced in place and only new names go last, so "name" stays ahead of
  // "other".
  json.jsonSetText("name", "x");
  EXPECT_EQ(json.jsonStringify(), "{\"name\":\"x\",\"other\":\"1\"}");

  const std::string tricky = "it's \\ a\r\nline \"quoted\" </script>";
  json.jsonSetText("t", tricky);
  EXPECT_EQ(json.jsonGetText("t"), tricky);
  // As JSON the backslash doubles, CR and LF become escapes and each double quote gets a
  // backslash, while the single quote and the slash of </script> stay as they are.
  EXPECT_EQ(json.jsonGetText("t", true), "\"it's \\\\ a\\r\\nline \\\"quoted\\\" </script>\"");
  // Never evaluated: a value that looks like code is a plain string.
  json.jsonSetText("code", "\"+(da={})+\"");
  EXPECT_EQ(json.jsonGetText("code"), "\"+(da={})+\"");
  EXPECT_EQ(json.jsonGetText("name"), "x");

  // Key and value both go in as GBK bytes and come back unchanged.
  const GbkText chinese = gbkFromUtf8("中文值");
  json.jsonSetText(gbkFromUtf8("键"), chinese);
  EXPECT_EQ(json.jsonGetText(gbkFromUtf8("键")), chinese);
}

// One jsonSetText call on a parsed document; `asJson` makes `value` be read as JSON text, and
// `after` is what jsonStringify must give.
struct SetCase {
  const char* document;
  const char* key;
  const char* value;
  bool asJson;
  const char* after;
};

TEST(JsonWrite, SetTextAtKeys) {
  // Traced from the cases: a path goes only through containers that exist and have the right kind,
  // so a.b under a missing member, a number, a string or null does nothing. An index grows an
  // array with nulls ([1] with l[3] gives [1,null,null,"x"]) but a negative index or a dot name on
  // an array is ignored; l['1'] acts as l[1], and o[5] on an object sets member "5". An empty key,
  // "9", a leading index or a root that is not an object sets nothing.
  const SetCase cases[] = {
      {"{}", "a.b", "v", false, "{}"},                       // no intermediate objects
      {"{\"a\":{}}", "a.b", "v", false, "{\"a\":{\"b\":\"v\"}}"},
      {"{\"a\":5}", "a.b", "v", false, "{\"a\":5}"},
      {"{\"a\":\"s\"}", "a.b", "v", false, "{\"a\":\"s\"}"},
      {"{\"a\":null}", "a.b", "v", false, "{\"a\":null}"},
      {"{\"a\":true}", "a[0]", "v", false, "{\"a\":true}"},
      {"{}", "o", "", true, "{\"o\":{}}"},                   // empty JSON text counts as {}
      {"{}", "o", "  ", true, "{}"},                         // blank: no value
      {"{}", "o", "[1,{\"x\":null}]", true, "{\"o\":[1,{\"x\":null}]}"},
      {"{}", "o", "abc", true, "{}"},                        // not JSON: nothing
      {"{\"o\":1}", "o", "{bad", true, "{\"o\":1}"},
      {"{\"l\":[1]}", "l[0]", "x", false, "{\"l\":[\"x\"]}"},
      {"{\"l\":[1]}", "l[3]", "x", false, "{\"l\":[1,null,null,\"x\"]}"},
      {"{\"l\":[1]}", "l[-1]", "x", false, "{\"l\":[1]}"},
      {"{\"l\":[1]}", "l.x", "x", false, "{\"l\":[1]}"},
      {"{\"l\":[1]}", "l['1']", "x", false, "{\"l\":[1,\"x\"]}"},
      {"{\"o\":{\"k\":1}}", "o[5]", "x", false, "{\"o\":{\"k\":1,\"5\":\"x\"}}"},
      {"{\"o\":{}}", "o['a b']", "x", false, "{\"o\":{\"a b\":\"x\"}}"},
      {"{}", "[0]", "x", false, "{}"},                        // index first: unreachable
      {"{}", "", "x", false, "{}"},
      {"{}", "9", "x", false, "{}"},
      {"[1]", "a", "x", false, "[1]"},
      {"null", "a", "x", false, "null"},
      {"\"s\"", "a", "x", false, "\"s\""},
  };
  for (const SetCase& c : cases) {
    ScriptJson json = parsed(c.document);
    json.jsonSetText(c.key, c.value, c.asJson);
    EXPECT_EQ(json.jsonStringify(), c.after) << c.document << " " << c.key << " " << c.value;
  }
}

TEST(JsonWrite, SetJsonEmptyTextGivesNoValue) {
  ScriptJson json;
  // Unlike jsonSetText with asJson, empty text here makes "o" a member with no value: counted and
  // named, left out by stringify, absent for jsonHas, of type 0, and -1 for any path below it.
  json.jsonSetJson("o", "");
  EXPECT_EQ(json.jsonStringify(), "{}");
  EXPECT_EQ(json.jsonCount(), 1);
  TextArray names;
  EXPECT_EQ(json.jsonMemberNames(&names), 1);
  EXPECT_EQ(names, TextArray{"o"});
  EXPECT_FALSE(json.jsonHas("o"));
  EXPECT_EQ(json.jsonTypeOf("o"), 0);
  EXPECT_EQ(json.jsonGetText("o", true), "");
  EXPECT_EQ(json.jsonTypeOf("o.x"), -1);

  // Text that is not JSON leaves "o" without a value.
  json.jsonSetJson("o", "abc");
  EXPECT_EQ(json.jsonCount(), 1);
  EXPECT_EQ(json.jsonTypeOf("o"), 0);
  json.jsonSetJson("o", "{\"x\":[true]}");
  EXPECT_EQ(json.jsonStringify(), "{\"o\":{\"x\":[true]}}");
  json.jsonSetJson("o.x[0]", "null");
  EXPECT_EQ(json.jsonStringify(), "{\"o\":{\"x\":[null]}}");
  // A member given no value again keeps its place.
  json.jsonSetJson("p", "1");
  json.jsonSetJson("o", " ");
  json.jsonSetJson("o", "2");
  // Blank text gives "o" no value without dropping it, so when it gets 2 it is still written
  // before "p".
  EXPECT_EQ(json.jsonStringify(), "{\"o\":2,\"p\":1}");
}

TEST(JsonWrite, ElementWithNoValueIsCountedButWrittenNull) {
  ScriptJson json = parsed("{\"l\":[1]}");
  // Index 2 of [1] with empty text grows the array to three entries; the gap at 1 and the
  // valueless element at 2 are both written as null.
  json.jsonSetJson("l[2]", "");
  EXPECT_EQ(json.jsonGetJson("l"), "[1,null,null]");
  EXPECT_EQ(json.jsonCount("l"), 2);  // the gap at 1 is not counted, the element at 2 is
  TextArray names;
  // Array member names are indexes as text, and the gap is not among them.
  json.jsonMemberNames(&names, "l");
  EXPECT_EQ(names, (TextArray{"0", "2"}));
}

TEST(JsonWrite, SetNumberRoundsTo13Digits) {
  // At most 13 significant digits: 1/3 keeps thirteen 3s, 1.23456789012345 loses its last two
  // digits, and 123456789012345678 becomes 1234567890123 with five zeros, not an exponent, which
  // 1e21 does get. Negative zero is written 0.
  const std::pair<double, const char*> cases[] = {
      {0.1, "{\"n\":0.1}"},
      {1.0 / 3.0, "{\"n\":0.3333333333333}"},
      {1.23456789012345, "{\"n\":1.234567890123}"},
      {-21523, "{\"n\":-21523}"},
      {1e21, "{\"n\":1e+21}"},
      {123456789012345678.0, "{\"n\":123456789012300000}"},
      {-0.0, "{\"n\":0}"},
      {5e-324, "{\"n\":5e-324}"},
  };
  for (const auto& [number, text] : cases) {
    ScriptJson json;
    json.jsonSetNumber("n", number);
    EXPECT_EQ(json.jsonStringify(), text) << number;
  }
  // Non-finite numbers are refused: "n" stays 1 and "m" is never added.
  ScriptJson json = parsed("{\"n\":1}");
  json.jsonSetNumber("n", std::numeric_limits<double>::infinity());
  json.jsonSetNumber("n", std::nan(""));
  json.jsonSetNumber("m", -std::numeric_limits<double>::infinity());
  EXPECT_EQ(json.jsonStringify(), "{\"n\":1}");
  EXPECT_EQ(json.jsonGetNumber("n"), 1);
  json.jsonSetNumber("n", 2.5);
  EXPECT_EQ(json.jsonGetNumber("n"), 2.5);
}

// A null `key` is passed as std::nullopt, kept apart from an empty key.
struct PushCase {
  const char* document;
  const char* value;
  const char* key;  // null: omitted
  bool asJson;
  const char* after;
};

TEST(JsonWrite, Push) {
  // Traced from the cases: with no key or an empty key the root is pushed to, and a root that is
  // not an array becomes one. With a key, a missing or non-array member becomes an array; empty or
  // blank JSON text leaves that array empty, while text that is not JSON changes nothing. A path
  // reaches only existing containers, though a[2] grows a with nulls to place the new array.
  const PushCase cases[] = {
      {"{}", "x", nullptr, false, "[\"x\"]"},
      {"{}", "x", "", false, "[\"x\"]"},
      {"[1]", "x", nullptr, false, "[1,\"x\"]"},
      {"null", "1", nullptr, true, "[1]"},
      {"{}", "1", "list", true, "{\"list\":[1]}"},
      {"{\"list\":[1]}", "1", "list", true, "{\"list\":[1,1]}"},
      {"{\"list\":5}", "1", "list", true, "{\"list\":[1]}"},
      {"{\"list\":null}", "{\"a\":[]}", "list", true, "{\"list\":[{\"a\":[]}]}"},
      {"{}", "", "list", true, "{\"list\":[]}"},
      {"{}", " \n", "list", true, "{\"list\":[]}"},
      {"{}", "abc", "list", true, "{}"},                      // not JSON: not even the array
      {"{\"list\":5}", "{", "list", true, "{\"list\":5}"},
      {"{}", "", "list", false, "{\"list\":[\"\"]}"},
      {"{}", "x", "a.list", false, "{}"},                     // unreachable
      {"{\"a\":\"s\"}", "x", "a.list", false, "{\"a\":\"s\"}"},  // cannot be stored
      {"{\"a\":[[]]}", "x", "a[0]", false, "{\"a\":[[\"x\"]]}"},
      {"{\"a\":[]}", "x", "a[2]", false, "{\"a\":[null,null,[\"x\"]]}"},
      {"{\"a\":[]}", "x", "a.b", false, "{\"a\":[]}"},
      {"{}", "x", "[0]", false, "{}"},
  };
  for (const PushCase& c : cases) {
    ScriptJson json = parsed(c.document);
    if (c.key) {
      json.jsonPush(c.value, std::string_view(c.key), c.asJson);
    } else {
      json.jsonPush(c.value, std::nullopt, c.asJson);
    }
    EXPECT_EQ(json.jsonStringify(), c.after) << c.document << " " << c.value;
  }
}

TEST(JsonWrite, ElementObjectAndText) {
  ScriptJson json = parsed("{\"list\":[{\"a\":1},{\"a\":2}],\"o\":{\"3\":\"three\"},\"s\":\"x\"}");
  ScriptJson second = json.jsonElementObject(1, "list");
  EXPECT_EQ(second.jsonStringify(), "{\"a\":2}");
  // Changing the element's document leaves the source as it was: element 1 still reads {"a":2}.
  second.jsonSetNumber("a", 5);
  EXPECT_EQ(json.jsonElementText(1, "list", true), "{\"a\":2}");
  EXPECT_EQ(json.jsonElementText(0, "list", true), "{\"a\":1}");
  EXPECT_EQ(json.jsonElementText(7, "list", true), "");
  EXPECT_EQ(json.jsonElementText(-1, "list", true), "");
  // On an object the index is a member name, so 3 reads member "3".
  EXPECT_EQ(json.jsonElementText(3, "o"), "three");
  EXPECT_EQ(json.jsonElementText(3, "o", true), "\"three\"");
  EXPECT_EQ(json.jsonElementText(0, "s"), "");
  EXPECT_EQ(json.jsonElementText(0, "nope"), "");
  EXPECT_EQ(json.jsonElementText(0, "nope.x"), "");
  EXPECT_EQ(json.jsonElementText(0, "[0]"), "");
  EXPECT_EQ(json.jsonElementObject(7, "list").jsonStringify(), "");
  EXPECT_EQ(json.jsonElementObject(0, "nope.x").jsonTypeOf(), 0);

  ScriptJson array = parsed("[\"a\",[true]]");
  EXPECT_EQ(array.jsonElementText(0), "a");
  EXPECT_EQ(array.jsonElementText(0, ""), "a");
  EXPECT_EQ(array.jsonElementObject(1).jsonStringify(), "[true]");
  EXPECT_EQ(array.jsonElementText(1, std::nullopt, true), "[true]");
  // Element 1 is an array, so as plain text it reads empty.
  EXPECT_EQ(array.jsonElementText(1, std::nullopt, false), "");
}

struct ElementCase {
  const char* document;
  int index;
  const char* value;
  bool asJson;
  const char* after;
  int count;
};

TEST(JsonWrite, SetElement) {
  // Traced from the cases: on an array, index 3 of ["a"] adds two null gaps yet counts 2, since
  // gaps are not counted, and a negative index or JSON text that is empty, blank or invalid adds
  // nothing. On an object the index is a member name, even -7. String and null roots take nothing,
  // nor does index kMaxGrownLength on an empty array.
  const ElementCase cases[] = {
      {"[\"a\"]", 3, "z", false, "[\"a\",null,null,\"z\"]", 2},
      {"[\"a\"]", 0, "z", false, "[\"z\"]", 1},
      {"[\"a\"]", 1, "{\"k\":1}", true, "[\"a\",{\"k\":1}]", 2},
      {"[\"a\"]", 1, "", true, "[\"a\"]", 1},
      {"[\"a\"]", 1, " ", true, "[\"a\"]", 1},
      {"[\"a\"]", 1, "bad", true, "[\"a\"]", 1},
      {"[\"a\"]", -1, "z", false, "[\"a\"]", 1},
      {"{\"k\":1}", 2, "z", false, "{\"k\":1,\"2\":\"z\"}", 2},
      {"{\"2\":1}", 2, "null", true, "{\"2\":null}", 1},
      {"{}", -7, "z", false, "{\"-7\":\"z\"}", 1},
      {"\"s\"", 0, "z", false, "\"s\"", 0},
      {"null", 0, "z", false, "null", 0},
      {"[]", ScriptJson::kMaxGrownLength, "z", false, "[]", 0},  // absurd growth is refused
  };
  for (const ElementCase& c : cases) {
    ScriptJson json = parsed(c.document);
    json.jsonSetElement(c.index, c.value, c.asJson);
    EXPECT_EQ(json.jsonStringify(), c.after) << c.document << " " << c.index;
    EXPECT_EQ(json.jsonCount(), c.count) << c.document << " " << c.index;
  }
  ScriptJson json = parsed("[\"a\"]");
  json.jsonSetElement(3, "z");
  TextArray names;
  // Only the set indexes "0" and "3" are named; gaps read as empty text either way.
  EXPECT_EQ(json.jsonMemberNames(&names), 2);
  EXPECT_EQ(names, (TextArray{"0", "3"}));
  EXPECT_EQ(json.jsonElementText(1), "");
  EXPECT_EQ(json.jsonElementText(1, std::nullopt, true), "");
  EXPECT_EQ(json.jsonGetText("[2]", true), "");
  // A gap filled later counts again.
  json.jsonSetElement(1, "b");
  EXPECT_EQ(json.jsonCount(), 3);
}

TEST(JsonWrite, RemoveAtLikeSplice) {
  // Negative indexes count from the end and clamp at 0, so -1 drops 3 while -3 and -10 drop 1; an
  // index at or past the length, or a root that is not an array, changes nothing.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"[1,2,3]", -1, "[1,2]"},  {"[1,2,3]", 5, "[1,2,3]"}, {"[1,2,3]", -10, "[2,3]"},
      {"[1,2,3]", 0, "[2,3]"},   {"[1,2,3]", 1, "[1,3]"},   {"[1,2,3]", 3, "[1,2,3]"},
      {"[1,2,3]", -3, "[2,3]"},  {"[]", 0, "[]"},           {"[]", -1, "[]"},
      {"{\"0\":1}", 0, "{\"0\":1}"}, {"\"abc\"", 0, "\"abc\""},
  };
  for (const auto& [document, index, after] : cases) {
    ScriptJson json = parsed(document);
    json.jsonRemoveAt(index);
    EXPECT_EQ(json.jsonStringify(), after) << document << " " << index;
  }
  // Gaps move with the elements after them.
  ScriptJson json = parsed("[0]");
  json.jsonSetElement(2, "x");
  // Worked: [0,null,"x"] has a gap at 1 and count 2; removing index 0 shifts the gap to 0 and
  // leaves one counted element.
  json.jsonRemoveAt(0);
  EXPECT_EQ(json.jsonStringify(), "[null,\"x\"]");
  EXPECT_EQ(json.jsonCount(), 1);
}

TEST(JsonWrite, ResetClearAssign) {
  // As the cases show, 5 gives an empty array, 0 and 4 an empty object, and 2, 6, -1, 1 and 3
  // leave [1] alone; the copy sees the same each time, as both handles share one document.
  const std::pair<int, const char*> resets[] = {
      {5, "[]"}, {0, "{}"}, {4, "{}"}, {2, "[1]"}, {6, "[1]"}, {-1, "[1]"}, {1, "[1]"}, {3, "[1]"},
  };
  for (const auto& [code, after] : resets) {
    ScriptJson json = parsed("[1]");
    ScriptJson copy = json.jsonCopy();
    json.jsonReset(code);
    EXPECT_EQ(json.jsonStringify(), after) << code;
    EXPECT_EQ(copy.jsonStringify(), after) << code;
  }
  ScriptJson json = parsed("[1,2]");
  ScriptJson copy = json.jsonCopy();
  json.jsonClear();
  EXPECT_EQ(copy.jsonStringify(), "{}");

  // Without asJson text becomes a string root of type 6; as JSON, empty, blank or invalid text
  // then leaves it alone.
  json.jsonAssign("abc");
  EXPECT_EQ(json.jsonTypeOf(), 6);
  EXPECT_EQ(copy.jsonStringify(), "\"abc\"");
  json.jsonAssign("", true);
  json.jsonAssign("  ", true);
  json.jsonAssign("not json", true);
  EXPECT_EQ(json.jsonStringify(), "\"abc\"");
  json.jsonAssign("{\"a\":[1]}", true);
  EXPECT_EQ(copy.jsonGetText("a[0]"), "1");
  json.jsonAssign("null", true);
  EXPECT_EQ(json.jsonStringify(), "null");
  EXPECT_EQ(json.jsonTypeOf(), 0);
  json.jsonAssign("");
  EXPECT_EQ(json.jsonStringify(), "\"\"");
}

TEST(JsonWrite, ChangesReachEveryCopy) {
  ScriptJson json;
  ScriptJson copy = json.jsonCopy();
  json.jsonPush("1", "l", true);
  copy.jsonSetElement(0, "x");  // the document is an object: member "0"
  copy.jsonSetNumber("n", 3);
  // Members keep the order they were set in, so the numeric name "0" follows "l".
  EXPECT_EQ(json.jsonStringify(), "{\"l\":[1],\"0\":\"x\",\"n\":3}");
  // Removing at 0 does nothing on an object; after the reset to an empty array a keyless push
  // appends "y", seen through the other handle.
  copy.jsonRemoveAt(0);
  json.jsonReset(5);
  copy.jsonPush("y");
  EXPECT_EQ(json.jsonStringify(), "[\"y\"]");
}

TEST(JsonWrite, ReadsWrittenValuesBack) {
  ScriptJson json;
  // Values read back converted: the string "12.5" as 12.5, and true as text "-1" and number -1.
  json.jsonSetText("s", "12.5");
  json.jsonSetJson("b", "true");
  json.jsonSetJson("o", "{\"x\":{\"y\":[1,2,3]}}");
  EXPECT_EQ(json.jsonGetNumber("s"), 12.5);
  EXPECT_EQ(json.jsonGetText("b"), "-1");
  EXPECT_EQ(json.jsonGetNumber("b"), -1);
  EXPECT_EQ(json.jsonCount("o.x.y"), 3);
  EXPECT_EQ(json.jsonTypeOf("o.x"), 4);
  json.jsonSetElement(0, "ignored");  // object document: member "0"
  // On an object root the read path "[0]" reaches member "0".
  EXPECT_EQ(json.jsonGetText("[0]"), "ignored");
}
