// What a document takes from the heap: filling an array one index at a time allocates in
// proportion to its length (capacity doubles), and a parsed document holds a bounded
// number of bytes per value. Measured by counting operator new, which the document's
// memory comes from; no timing.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/codepage/code_page.h"
#include "script/script_json.h"
#include "tests/support/counted_heap.h"

namespace {

using counted_heap::allocated;
using counted_heap::live;

constexpr int kLength = 20000;

struct Fill {
  const char* name;
  void (*write)(ScriptJson&, int index);
  const char* document;
  const char* array;  // key of the array filled; empty: the document
};

const Fill kFills[] = {
    {"jsonSetElement", [](ScriptJson& json, int i) { json.jsonSetElement(i, "x"); }, "[]", ""},
    {"jsonSetElement JSON", [](ScriptJson& json, int i) { json.jsonSetElement(i, "[1]", true); }, "[]", ""},
    {"jsonSetText", [](ScriptJson& json, int i) { json.jsonSetText("l[" + std::to_string(i) + "]", "x"); },
     "{\"l\":[]}", "l"},
    {"jsonSetJson", [](ScriptJson& json, int i) { json.jsonSetJson("l[" + std::to_string(i) + "]", "{}"); },
     "{\"l\":[]}", "l"},
    {"jsonSetNumber", [](ScriptJson& json, int i) { json.jsonSetNumber("l[" + std::to_string(i) + "]", i); },
     "{\"l\":[]}", "l"},
    {"jsonPush", [](ScriptJson& json, int) { json.jsonPush("x", "l"); }, "{\"l\":[]}", "l"},
    {"jsonPush document", [](ScriptJson& json, int) { json.jsonPush("7", std::nullopt, true); }, "[]", ""},
    {"jsonSetText object", [](ScriptJson& json, int i) { json.jsonSetText("o[" + std::to_string(i) + "]", "x"); },
     "{\"o\":{}}", "o"},
};

}  // namespace

// A write that reallocated the whole array each time would ask for about
// 16 * kLength / 2 bytes per write; doubling asks for a few hundred at most (the key
// and the value text included).
TEST(JsonGrowth, FillingOneIndexAtATimeIsLinear) {
  for (const Fill& fill : kFills) {
    ScriptJson json;
    ASSERT_TRUE(json.jsonParse(fill.document));
    std::size_t before = allocated;
    for (int i = 0; i < kLength; ++i) fill.write(json, i);
    double perWrite = static_cast<double>(allocated - before) / kLength;
    EXPECT_LT(perWrite, 1024) << fill.name;
    EXPECT_EQ(json.jsonCount(fill.array), kLength) << fill.name;
    EXPECT_NE(json.jsonElementText(kLength - 1, fill.array, true), "") << fill.name;
  }
}

// A write beyond the end grows the array with gaps up to kMaxGrownLength elements (far
// more than the 2^20 gaps one write could once open); beyond that it changes nothing and
// takes no memory, the index 2^31 of a key included.
TEST(JsonGrowth, GrowthLimitBothSides) {
  const int limit = ScriptJson::kMaxGrownLength;
  struct Case {
    int start;   // elements before the write
    long long index;
    bool stored;
  };
  const Case cases[] = {
      {0, (1 << 20) + 1, true}, {0, limit - 1, true},       {0, limit, false}, {3, limit - 1, true},
      {3, limit, false},        {0, 2147483647LL, false}, {0, 2147483648LL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // An array of `start` elements: the document, or the member "l".
    auto filled = [&](std::optional<std::string_view> key) {
      ScriptJson json;
      json.jsonParse(key ? "{\"l\":[]}" : "[]");
      for (int i = 0; i < c.start; ++i) json.jsonPush("1", key, true);
      return json;
    };
    std::size_t before = allocated;
    if (c.index <= 2147483647LL) {
      ScriptJson json = filled(std::nullopt);
      json.jsonSetElement(static_cast<int>(c.index), "z");
      EXPECT_EQ(json.jsonCount(), c.start + (c.stored ? 1 : 0));
      EXPECT_EQ(json.jsonElementText(static_cast<int>(c.index)), c.stored ? "z" : "");
    }
    ScriptJson keyed = filled("l");
    keyed.jsonSetText("l[" + std::to_string(c.index) + "]", "z");
    EXPECT_EQ(keyed.jsonCount("l"), c.start + (c.stored ? 1 : 0));
    EXPECT_EQ(keyed.jsonGetText("l[" + std::to_string(c.index) + "]"), c.stored ? "z" : "");
    // A refused write asks for no more than a few small blocks.
    if (!c.stored) {
      EXPECT_LT(allocated - before, 64u * 1024);
    }
  }
}

// Filling the gaps of a grown array brings the count back without moving anything.
TEST(JsonGrowth, GapsFilledLaterAreCounted) {
  ScriptJson json;
  json.jsonReset(ScriptJson::kTypeArray);
  json.jsonSetElement(999, "last");
  EXPECT_EQ(json.jsonCount(), 1);
  for (int i = 998; i >= 0; i -= 2) json.jsonSetElement(i, "x");
  EXPECT_EQ(json.jsonCount(), 501);
  TextArray names;
  EXPECT_EQ(json.jsonMemberNames(&names), 501);
  EXPECT_EQ(names.front(), "0");
  EXPECT_EQ(names.back(), "999");
  json.jsonRemoveAt(1);  // a gap
  EXPECT_EQ(json.jsonCount(), 501);
  json.jsonRemoveAt(0);
  EXPECT_EQ(json.jsonCount(), 500);
  EXPECT_EQ(json.jsonElementText(997), "last");
}

// Records like a service's reply: the document holds at most 45 bytes per value.
TEST(JsonGrowth, BytesHeldPerValue) {
  std::string text = "{\"code\":0,\"list\":[";
  int values = 3;
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) text += ',';
    text += "{\"id\":" + std::to_string(i * 7919) + ",\"price\":" + std::to_string(i) + ".5" +
            ",\"name\":\"user" + std::to_string(i) + " speed-up\",\"active\":true" +
            ",\"tags\":[\"a\",\"bb\",null],\"geo\":{\"lat\":30.5,\"lng\":114.25}}";
    values += 1 + 4 + 4 + 3;
  }
  text += "]}";
  std::size_t before = live;
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(text));
  double perValue = static_cast<double>(live - before) / values;
  EXPECT_LT(perValue, 45.0);
  // Writing it back changes nothing of that.
  EXPECT_EQ(json.jsonStringify(), text);
  EXPECT_LT(static_cast<double>(live - before) / values, 45.0);
}

// A reply of records of Chinese text, as a Chinese site sends them: the document holds
// less than twice the bytes of its GBK text (strings keep their GBK bytes, names repeated
// in every record are kept once), and writes it back as it came.
TEST(JsonGrowth, ChineseRepliesHoldLessThanTwiceTheirText) {
  const std::string words[] = {gbkFromUtf8("宽带提速服务已开通"), gbkFromUtf8("请刷新页面查看"),
                               gbkFromUtf8("当前线路电信光纤"), gbkFromUtf8("温馨提示"),
                               gbkFromUtf8("，"), gbkFromUtf8("。"), gbkFromUtf8("用户")};
  std::mt19937 random(7);
  auto sentence = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += words[random() % std::size(words)];
    return text;
  };
  std::string text = "{\"code\":0,\"list\":[";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"title\":\"" + sentence(3) +
            "\",\"summary\":\"" + sentence(12) + "\",\"author\":\"" + sentence(1) + "\",\"tags\":[\"" +
            sentence(1) + "\",\"" + sentence(1) + "\"],\"views\":" + std::to_string(i * 37) + "}";
  }
  text += "]}";
  std::size_t before = live;
  ScriptJson json;
  ASSERT_TRUE(json.jsonParse(text));
  EXPECT_LT(static_cast<double>(live - before) / static_cast<double>(text.size()), 2.0);
  EXPECT_EQ(json.jsonStringify(), text);
}

// Rewriting one member again and again reuses what the old values gave back.
TEST(JsonGrowth, RewritingAMemberStaysInPlace) {
  ScriptJson json;
  json.jsonSetJson("m", "[1,2,3,{\"a\":\"some text\"}]");
  std::size_t settled = live;
  for (int i = 0; i < 10000; ++i) {
    json.jsonSetJson("m", "[1,2,3,{\"a\":\"some text\"}]");
    json.jsonSetText("s", "a text of some length " + std::to_string(i % 10));
    json.jsonSetJson("m", "{");  // not JSON: nothing stays of what was read
  }
  EXPECT_LT(live - settled, 4096u);
  EXPECT_EQ(json.jsonGetText("m[3].a"), "some text");
}

namespace {

// A loop of writes on one document, as a caller that keeps a document for long would run
// it: each step rewrites part of what the document holds.
struct Rewrite {
  const char* name;
  const char* document;
  int steps;
  void (*step)(ScriptJson&, std::mt19937&);
};

std::string text(std::size_t bytes, std::mt19937& random) {
  return std::string(bytes, static_cast<char>('a' + random() % 26));
}

std::string objectOf30Members(std::mt19937& random) {
  std::string object = "{";
  for (int i = 0; i < 30; ++i) {
    if (i > 0) object += ',';
    object += "\"member" + std::to_string(i) + "\":\"" + text(5 + random() % 40, random) + "\"";
  }
  return object + "}";
}

const Rewrite kRewrites[] = {
    {"jsonSetText 700 bytes", "{}", 20000,
     [](ScriptJson& json, std::mt19937& random) { json.jsonSetText("a", text(700, random)); }},
    {"jsonSetText 5000 bytes", "{}", 20000,
     [](ScriptJson& json, std::mt19937& random) { json.jsonSetText("a", text(5000, random)); }},
    {"jsonSetText 513 to 16000 bytes over 40 members", "{}", 40000,
     [](ScriptJson& json, std::mt19937& random) {
       json.jsonSetText("m" + std::to_string(random() % 40), text(513 + random() % (16000 - 513 + 1), random));
     }},
    {"jsonSetJson of a 30-member object", "{}", 20000,
     [](ScriptJson& json, std::mt19937& random) { json.jsonSetJson("o", objectOf30Members(random)); }},
    {"queue of 700-byte items", "[]", 40000,
     [](ScriptJson& json, std::mt19937& random) {
       json.jsonPush(text(700, random));
       if (json.jsonCount() > 50) json.jsonRemoveAt(0);
     }},
};

}  // namespace

// Rewrites of any size reuse what the old values gave back: at every point of the loop
// the document holds no more than twice the bytes of its JSON text, plus its first
// chunks. (Blocks filed under one size and looked for under another once made every
// write of 513 to 16,384 bytes take new memory.)
TEST(JsonGrowth, RewriteLoopsSettle) {
  for (const Rewrite& rewrite : kRewrites) {
    std::mt19937 random(20);
    std::size_t before = live;
    ScriptJson json;
    ASSERT_TRUE(json.jsonParse(rewrite.document));
    for (int quarter = 1; quarter <= 4; ++quarter) {
      for (int i = 0; i < rewrite.steps / 4; ++i) rewrite.step(json, random);
      std::size_t held = live - before;
      std::size_t textBytes = json.jsonStringify().size();
      EXPECT_LE(held, 2 * textBytes + 16 * 1024) << rewrite.name << ", quarter " << quarter;
    }
  }
}
