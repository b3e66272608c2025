// Input meant to break the reader, and documents nested far deeper than any stack.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/code_page.h"
#include "script/detail/json_text.h"
#include "script/script_json.h"

namespace {

// A million levels of nesting: every operation in the deep tests below has to finish at this
// depth, so no step of reading, writing, copying or destroying may take stack in proportion to the
// depth.
constexpr int kDepth = 1000000;

// nestedArrays(3, "7") gives "[[[7]]]"; with the default empty inner text the innermost value is
// an empty array, as in "[[[]]]".
std::string nestedArrays(int depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// nestedObjects(2) gives {"a":{"a":1}}, so the number sits at the key path "a.a" and a depth of n
// needs n names joined by dots.
std::string nestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

}  // namespace

// Each text is refused outright: no partial value stays, so the document writes "null" and reading
// any member gives empty text and type -1. An overflowing number or a lone surrogate does not make
// an unclosed text readable.
TEST(JsonHostile, MalformedTextLeavesNull) {
  const char* cases[] = {
      "{",           "}",          "[1,",         "[1 2]",        "{\"a\"}",      "{\"a\":}",
      "{1:2}",       "tru",        "nul",         "01",           "1.",           ".5",
      "+1",          "0x10",       "NaN",         "Infinity",     "-",            "1e",
      "\"abc",       "\"\\x\"",    "\"\\u12\"",   "\"a\tb\"",     "[1]]",         "{}{}",
      "/*c*/1",      "// c\n1",    "'s'",         "[,1]",         "\"\\",         "\x01",
      "{\"a\":1e400", "[\"\\ud800", "[1e400,]",
  };
  for (const char* text : cases) {
    // A new document for each case, so a refused text is checked against a fresh null and not
    // against what an earlier case left.
    ScriptJson json;
    EXPECT_FALSE(json.jsonParse(text)) << text;
    EXPECT_EQ(json.jsonStringify(), "null") << text;
    EXPECT_EQ(json.jsonGetText("a"), "") << text;
    EXPECT_EQ(json.jsonTypeOf("a"), -1) << text;
  }
}

TEST(JsonHostile, InvalidGbkBecomesReplacementCharacter) {
  // Bytes that form no GBK code read as U+FFFD, which has no GBK code itself, so the writer gives
  // it back as an escape.
  const std::pair<std::string, std::string> cases[] = {
      {"[\"\x81\x30\"]", "[\"\\ufffd\"]"},
      {"[\"a\xff\xff" "b\"]", "[\"a\\ufffdb\"]"},  // a pair of 0x80 and above is one character
  };
  for (const auto& [text, stringified] : cases) {
    ScriptJson json;
    EXPECT_TRUE(json.jsonParse(text));
    EXPECT_EQ(json.jsonStringify(), stringified);
  }
  ScriptJson json;
  EXPECT_FALSE(json.jsonParse("[\"\x81\"]"));  // the quote is the lead byte's second byte
  // A complete value followed by a stray lead byte is refused as text after the value.
  EXPECT_FALSE(json.jsonParse("{\"a\":1}\x81"));
  // After the refused texts the document is null; names holding bytes that are no code find
  // nothing and give type -1 or empty text.
  EXPECT_EQ(json.jsonTypeOf("\x81"), -1);
  EXPECT_EQ(json.jsonGetText("a\xff"), "");
}

TEST(JsonHostile, LoneSurrogateEscapesAreKept) {
  const std::pair<const char*, const char*> cases[] = {
      {"[\"\\ud800\"]", "[\"?\"]"},
      {"[\"\\udc00x\"]", "[\"?x\"]"},
      {"[\"\\ud800\\u0041\"]", "[\"?A\"]"},
      {"[\"\\ud83d\\ude00\\ud83d\"]", "[\"??\"]"},
      {"{\"\\udfff\":\"\\\\ud800\"}", "{\"?\":\"\\\\ud800\"}"},
      {"[\"\\ud800\", 1e400, \"\\ud800\\udc00\", \"ok\"]", "[\"?\",null,\"?\",\"ok\"]"},
  };
  for (const auto& [text, stringified] : cases) {
    ScriptJson json;
    EXPECT_TRUE(json.jsonParse(text)) << text;
    EXPECT_EQ(json.jsonStringify(), stringified) << text;
  }
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse("{\"s\":\"a\\ud800b\",\"n\":2}"));
  EXPECT_EQ(json.jsonGetText("s"), "a?b");
  EXPECT_EQ(json.jsonGetNumber("n"), 2);
  // jsonTypeOf gives 6 for this string member, the one with the surrogate replaced.
  EXPECT_EQ(json.jsonTypeOf("s"), 6);
}

TEST(JsonHostile, NumbersAtTheEdges) {
  ScriptJson json;
  // The 401-digit integer overflows a double just as 1e400 does.
  ASSERT_TRUE(json.jsonParse("{\"big\":1e400,\"small\":-1e400,\"tiny\":1e-400,\"mz\":-0,"
                             "\"long\":1" + std::string(400, '0') + "}"));
  // Infinities are kept as numbers (type 2, present) and read as text "Infinity" or "-Infinity",
  // yet written as null; -0 is written and read as 0.
  EXPECT_EQ(json.jsonStringify(), "{\"big\":null,\"small\":null,\"tiny\":0,\"mz\":0,\"long\":null}");
  EXPECT_EQ(json.jsonTypeOf("big"), 2);
  EXPECT_TRUE(json.jsonHas("big"));
  EXPECT_EQ(json.jsonGetText("big"), "Infinity");
  EXPECT_EQ(json.jsonGetText("small"), "-Infinity");
  EXPECT_EQ(json.jsonGetText("mz"), "0");
  EXPECT_EQ(json.jsonGetNumber("mz"), 0);
  EXPECT_EQ(json.jsonGetObject("big").jsonStringify(), "null");
  ScriptJson top;
  EXPECT_TRUE(top.jsonParse("1e400"));
  EXPECT_EQ(top.jsonStringify(), "null");
  EXPECT_TRUE(top.jsonParse("-0"));
  EXPECT_EQ(top.jsonStringify(), "0");
}

// Names such as __proto__ and constructor are ordinary members: a new document has none of them,
// and writing one just adds a member.
TEST(JsonHostile, ProtoIsAnOrdinaryMember) {
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse("{\"__proto__\":{\"polluted\":1},\"constructor\":2}"));
  EXPECT_EQ(json.jsonGetText("__proto__.polluted"), "1");
  EXPECT_EQ(json.jsonCount(), 2);
  EXPECT_EQ(json.jsonTypeOf("__proto__"), 4);
  ScriptJson other;
  EXPECT_FALSE(other.jsonHas("polluted"));
  EXPECT_FALSE(other.jsonHas("__proto__"));
  EXPECT_FALSE(other.jsonHas("constructor"));
  EXPECT_FALSE(other.jsonHas("toJSONString"));
  other.jsonSetText("__proto__", "x");
  EXPECT_EQ(other.jsonStringify(), "{\"__proto__\":\"x\"}");
}

TEST(JsonHostile, DeepArrays) {
  std::string text = nestedArrays(kDepth, "7");
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(text));
  EXPECT_EQ(json.jsonStringify(), text);
  EXPECT_EQ(json.jsonTypeOf(), 5);
  EXPECT_EQ(json.jsonCount(), 1);
  std::string key = "[0]";
  for (int i = 1; i < kDepth; ++i) key += "[0]";
  EXPECT_EQ(json.jsonGetText(key), "7");
  {
    // A copy and a sub-document held at once; both go at the end of the block, before the deep
    // original is replaced.
    ScriptJson copy = json.jsonCopy();
    ScriptJson inner = json.jsonGetObject("[0]");
    EXPECT_EQ(inner.jsonStringify(), nestedArrays(kDepth - 1, "7"));
  }
  // Destroyed with its copies gone; then replaced by a second deep document.
  EXPECT_TRUE(json.jsonParse(nestedArrays(kDepth)));
  // The assigned document is an array with one element, so after the push the top array counts 2.
  json.jsonAssign(nestedArrays(kDepth), true);
  json.jsonPush(nestedArrays(kDepth), std::nullopt, true);
  EXPECT_EQ(json.jsonCount(), 2);
  // jsonClear leaves an empty object, not null.
  json.jsonClear();
  EXPECT_EQ(json.jsonStringify(), "{}");
}

TEST(JsonHostile, DeepObjects) {
  std::string text = nestedObjects(kDepth);
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(text));
  EXPECT_EQ(json.jsonStringify(), text);
  std::string key = "a";
  for (int i = 1; i < kDepth; ++i) key += ".a";
  EXPECT_EQ(json.jsonGetNumber(key), 1);
  json.jsonSetNumber(key, 2);
  EXPECT_EQ(json.jsonGetText(key), "2");
  // Asking an object document for element 0 finds nothing, and the result writes empty text.
  ScriptJson copy = json.jsonElementObject(0);
  EXPECT_EQ(copy.jsonStringify(), "");
  // Taking the member "a" gives its one-member subtree.
  ScriptJson whole = json.jsonGetObject("a");
  EXPECT_EQ(whole.jsonCount(), 1);
  json.jsonSetJson("b", text);
  EXPECT_EQ(json.jsonCount(), 2);
}

TEST(JsonHostile, DeepNestingAroundOverflowAndLoneSurrogate) {
  // The overflow and the lone surrogate at the innermost level still read, as null and "?", and do
  // not turn the deep text into a refused one.
  std::string text = nestedArrays(kDepth, "1e400,\"\\ud800\"");
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(text));
  EXPECT_EQ(json.jsonStringify(), nestedArrays(kDepth, "null,\"?\""));
}

TEST(JsonHostile, WideObjectsKeepOrderAndUniqueNames) {
  std::string text = "{";
  // Every even name comes a second time with -1, which lands in its first place, so the count
  // stays 5000 names plus "end".
  for (int i = 0; i < 5000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  for (int i = 0; i < 5000; i += 2) text += "\"k" + std::to_string(i) + "\":-1,";
  text += "\"end\":true}";
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(text));
  EXPECT_EQ(json.jsonCount(), 5001);
  EXPECT_EQ(json.jsonGetNumber("k4998"), -1);
  EXPECT_EQ(json.jsonGetNumber("k4999"), 4999);
  TextArray names;
  ASSERT_EQ(json.jsonMemberNames(&names), 5001);
  EXPECT_EQ(names[0], "k0");
  EXPECT_EQ(names[4999], "k4999");
  EXPECT_EQ(names[5000], "end");
  // Rewriting an existing name keeps its place at index 10, while a new name goes after all the
  // others.
  json.jsonSetText("k10", "x");
  json.jsonSetText("new", "y");
  ASSERT_EQ(json.jsonMemberNames(&names), 5002);
  EXPECT_EQ(names[10], "k10");
  EXPECT_EQ(names[5001], "new");
}

TEST(JsonHostile, OnePassConversionMatchesWholeText) {
  // GBK goes to the tree's UTF-8 and back in one pass, without UTF-16 between; the result
  // must be that of converting the whole text through UTF-16, broken and odd bytes included.
  const std::string texts[] = {
      gbkFromUtf8("中文abc"),         gbkFromUtf8("a中b文c"),      gbkFromUtf8("用户12 宽带提速\"x\""),
      "\x81\"",                        "\x81",                       "ab\xff",
      "\x80\x80",                      "\xd6\xd0\x41\x42\xd6",       "\xd6\n\xd0",
      "\xa1\xa1 \xa1",                 "x\x81\x7f\x81\x40y",         "\xfe\xfe\xfe\x3f\xfe",
      "\x81\"\x81\n\x81",              "\x81\\\"]",                    "\xd6\xd0\x81",
      "a\x81\x0a\x0a\xd6\xd0",           "\x81\x81\x81",                  "\xd6\xd0\n\xd6\xd0\n",
  };
  // The one-pass conversion has to agree byte for byte with the whole-text conversion, broken
  // pairs included, and the way back from that UTF-8 has to agree too.
  for (const std::string& text : texts) {
    EXPECT_EQ(script::detail::utf8FromGbkText(text), utf8FromGbk(text)) << text;
    const std::string utf8 = utf8FromGbk(text);
    EXPECT_EQ(script::detail::gbkFromTreeText(utf8), gbkFromUtf8(utf8)) << text;
  }
  // Texts that did not come from GBK, with sequences of two, three and four bytes, check only the
  // way back.
  const std::string utf8Texts[] = {"\xc2\xa0 \xe2\x80\xa8\n\xf0\x9f\x98\x80x", "\xe4\xb8\xad\n\n\xe4\xb8\xad"};
  for (const std::string& utf8 : utf8Texts) {
    EXPECT_EQ(script::detail::gbkFromTreeText(utf8), gbkFromUtf8(utf8)) << utf8;
  }
}
