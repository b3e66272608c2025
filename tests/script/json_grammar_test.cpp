// The JSON text grammar as every reading operation applies it: what reads as a value,
// and what is no JSON and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_json.h"

namespace {

// Every way a JSON text gets into a document, each starting from a known document.
struct Entry {
  const char* name;
  void (*write)(ScriptJson&, const std::string&);
};

const Entry kEntries[] = {
    {"jsonAssign", [](ScriptJson& json, const std::string& text) { json.jsonAssign(text, true); }},
    {"jsonSetJson", [](ScriptJson& json, const std::string& text) { json.jsonSetJson("v", text); }},
    {"jsonSetText", [](ScriptJson& json, const std::string& text) { json.jsonSetText("v", text, true); }},
    {"jsonPush", [](ScriptJson& json, const std::string& text) { json.jsonPush(text, "list", true); }},
    {"jsonSetElement", [](ScriptJson& json, const std::string& text) { json.jsonSetElement(0, text, true); }},
};

constexpr const char* kBefore = "{\"v\":1,\"list\":5}";

// Not JSON: jsonParse gives false and null, every writing entry changes nothing.
void expectRefused(const std::string& text) {
  ScriptJson json;
  EXPECT_FALSE(json.jsonParse(text)) << text;
  EXPECT_EQ(json.jsonStringify(), "null") << text;
  for (const Entry& entry : kEntries) {
    ScriptJson target;
    target.jsonParse(kBefore);
    entry.write(target, text);
    EXPECT_EQ(target.jsonStringify(), kBefore) << entry.name << " " << text;
  }
}

// One JSON value: jsonParse reads it, and every writing entry stores it.
void expectRead(const std::string& text, const std::string& stringified) {
  ScriptJson json;
  json.jsonParse(text);
  EXPECT_EQ(json.jsonStringify(), stringified) << text;
  ScriptJson target;
  target.jsonParse(kBefore);
  target.jsonSetJson("v", text);
  EXPECT_EQ(target.jsonGetJson("v"), stringified) << text;
  target.jsonPush(text, "list", true);
  EXPECT_EQ(target.jsonGetJson("list[0]"), stringified) << text;
}

}  // namespace

// A number that overflows a double reads as an infinity only when the whole token is a
// JSON number; any text around it that is not JSON stays not JSON.
TEST(JsonGrammar, MalformedNumbersAroundAnOverflow) {
  const char* cases[] = {
      "[1e400.5]",  "1e999e1",   "[-1e400-]",  "[1.e400]",    "[01e400]",     "{\"a\":1e400+1}",
      "1e400.",     "1e400e",    "1e400E+",    "-1e400x",     "[1e400 1]",    "[1e4 00]",
      "--1e400",    "+1e400",    "1e+-400",    "1e400-",      "001e400",      "-01e400",
      "[.1e400]",   "[1e400,]",  "{\"a\":1e400,}", "{\"a\"1e400}", "1e400]",    "[1e400}",
      "0x1e400",    "1e4.00",    "1e400 1e400", "1" "e" "4" "0" "0" "\"",  "Infinity", "-Infinity",
  };
  for (const char* text : cases) expectRefused(text);
}

TEST(JsonGrammar, NumbersBeyondADouble) {
  const std::pair<const char*, const char*> cases[] = {
      {"1e400", "null"},
      {"-1e400", "null"},
      {"1E+400", "null"},
      {"[1e400,-1e400]", "[null,null]"},
      {"{\"a\":1e400}", "{\"a\":null}"},
      {"[1.5e99999999999999999999]", "[null]"},
      {"1e-400", "0"},
      {"-1e-400", "0"},
      {"[0.0e400]", "[0]"},
      {"[0e99999]", "[0]"},
      {"1.7976931348623158e308", "1.7976931348623157e+308"},
      {"1.7976931348623159e308", "null"},  // beyond the halfway point to the next power
      {"2.4e-324", "0"},
      {"2.5e-324", "5e-324"},
  };
  for (const auto& [text, stringified] : cases) expectRead(text, stringified);
}

TEST(JsonGrammar, NumberForms) {
  const std::pair<const char*, const char*> read[] = {
      {"0", "0"},         {"-0", "0"},           {"0.0", "0"},         {"10", "10"},
      {"-10", "-10"},     {"1.25", "1.25"},      {"1e2", "100"},       {"1E2", "100"},
      {"1e+2", "100"},    {"1e-2", "0.01"},      {"-0.5e1", "-5"},     {"0e0", "0"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"0.1000000000000000055511151231257827", "0.1"},
      {"9007199254740993", "9007199254740992"},  // the nearest double, ties to even
      {"4.35", "4.35"},   {"1e22", "1e+22"},     {"1e23", "1e+23"},    {"8.41e21", "8.41e+21"},
  };
  for (const auto& [text, stringified] : read) expectRead(text, stringified);
  const char* refused[] = {
      "01", "-", "-a", "1.", ".1", "1e", "1e+", "1E-", "+1", "1.0.0", "0x10", "1_000", "- 1",
      "1 2", "NaN", "inf", "1e1.5", "00", "-00", "1..2", "\xef\xbc\x91",
  };
  for (const char* text : refused) expectRefused(text);
}

TEST(JsonGrammar, StringsLiteralsAndStructure) {
  const std::pair<const char*, const char*> read[] = {
      {"\"\"", "\"\""},
      {"\"\\/\"", "\"/\""},
      {"\"\\u0041\\u00e9\"", "\"A\xa8\xa6\""},  // é in GBK
      {"\"\\uD83D\\uDE00\"", "\"?\""},           // a pair beyond GBK
      {" \t\r\n[ ] ", "[]"},
      {"{ }", "{}"},
      {"[[],[[]],{}]", "[[],[[]],{}]"},
      {"{\"\":1}", "{\"\":1}"},
      {"[true,false,null]", "[true,false,null]"},
  };
  for (const auto& [text, stringified] : read) expectRead(text, stringified);
  const char* refused[] = {
      "\"a", "\"\\\"", "\"\\a\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\U0041\"", "\"\x01\"",
      "\"\t\"", "\"\n\"", "'a'", "tru", "True", "nulll", "falsey", "[", "]", "[1,]", "[,]",
      "[1 2]", "{\"a\"}", "{\"a\":}", "{\"a\" 1}", "{a:1}", "{\"a\":1,}", "{,}", "{\"a\":1 \"b\":2}",
      "[1]x", "[1],", "{}}", "\f[]", "[]\f", "\v1", "\x0b[]", "[1]\x1a", "/**/[]", "[]//",
  };
  for (const char* text : refused) expectRefused(text);
}

// A repeated name takes the later value in the earlier place, whatever the size of the
// object (small ones are searched in order, larger ones through a table).
TEST(JsonGrammar, RepeatedNamesAtEverySize) {
  for (int size : {1, 7, 8, 9, 10, 17, 100}) {
    std::string text = "{";
    std::string expected = "{";
    for (int i = 0; i < size; ++i) {
      text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
      expected += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":" + std::to_string(i == size / 2 ? -1 : i);
    }
    text += "\"k" + std::to_string(size / 2) + "\":[0],\"k" + std::to_string(size / 2) + "\":-1}";
    expected += "}";
    ScriptJson json;
    ASSERT_TRUE(json.jsonParse(text)) << size;
    EXPECT_EQ(json.jsonStringify(), expected) << size;
    EXPECT_EQ(json.jsonCount(), size) << size;
  }
}
