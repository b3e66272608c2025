// "VBScript.RegExp" against a second ECMAScript engine: node's RegExp. A table of
// patterns, flags and subjects (ASCII and Chinese) must give the same match values,
// character offsets, groups and replace results; the documented dialect differences are
// listed apart, with what each engine gives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/com/com_object.h"

namespace {

using nlohmann::json;

struct Case {
  std::string pattern;  // UTF-8, as written in ECMAScript source between slashes
  std::string subject;
  bool ignoreCase = false;
  bool multiline = false;
  bool global = true;
  std::string replacement = "<$&>";
};

std::filesystem::path nodePath() {
  if (std::filesystem::exists("/usr/bin/node")) return "/usr/bin/node";
  if (const char* path = std::getenv("PATH")) {
    std::string dirs = path;
    std::size_t from = 0;
    while (from <= dirs.size()) {
      const std::size_t to = std::min(dirs.find(':', from), dirs.size());
      const std::filesystem::path candidate =
          std::filesystem::path(dirs.substr(from, to - from)) / "node";
      if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
      from = to + 1;
    }
  }
  return {};
}

json caseJson(const Case& c) {
  return {{"pattern", c.pattern}, {"subject", c.subject}, {"ignoreCase", c.ignoreCase},
          {"multiline", c.multiline}, {"global", c.global}, {"replacement", c.replacement}};
}

// node's outcome for every case, or null when node could not be run.
json runNode(const std::vector<Case>& cases) {
  const std::filesystem::path node = nodePath();
  char name[] = "/tmp/regexp_cases_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return nullptr;
  close(fd);
  {
    json all = json::array();
    for (const Case& c : cases) all.push_back(caseJson(c));
    std::ofstream(name) << all.dump();
  }
  const std::string command =
      node.string() + " " + REGEXP_ORACLE_SCRIPT + " " + name;
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove(name);
  return json::parse(output, nullptr, false);
}

// Our outcome in the same shape.
json runLayer(const Case& c) {
  ComObjectHolder re;
  if (!comCreate(re, "VBScript.RegExp")) return {{"error", true}, {"why", "no engine"}};
  comSetProperty(re, "Pattern", gbkFromUtf8(c.pattern));
  comSetProperty(re, "IgnoreCase", c.ignoreCase);
  comSetProperty(re, "Multiline", c.multiline);
  comSetProperty(re, "Global", c.global);
  const GbkText subject = gbkFromUtf8(c.subject);
  ComObjectHolder matches = comCallObject(re, "Execute", subject);
  if (comIsEmpty(matches)) return {{"error", true}};
  json list = json::array();
  const int count = comGetInt(matches, "Count");
  for (int i = 0; i < count; ++i) {
    ComObjectHolder item = comGetObject(matches, "Item", i);
    ComObjectHolder groups = comGetObject(item, "SubMatches");
    json groupList = json::array();
    for (int g = 0, n = comGetInt(groups, "Count"); g < n; ++g) {
      VariantValue v = comGetVariant(groups, "Item", g);
      groupList.push_back(v.isEmpty() ? json(nullptr) : json(utf8FromGbk(variantToText(v))));
    }
    list.push_back({{"value", utf8FromGbk(comGetText(item, "Value"))},
                    {"index", comGetInt(item, "FirstIndex")},
                    {"groups", groupList}});
  }
  const GbkText replaced = comCallText(re, "Replace", subject, gbkFromUtf8(c.replacement));
  return {{"error", false}, {"matches", list}, {"replaced", utf8FromGbk(replaced)}};
}

struct ComScope {
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

TEST(RegExpAgainstNode, SameOutcomesOnTheTable) {
  if (nodePath().empty()) GTEST_SKIP() << "node is not installed";
  ComScope com;
  const std::string page =
      "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
      "\n<title>中文标题</title></head>";
  const std::string charset = "<meta.+?charset=[^\\w]?([-\\w]+)";
  std::vector<Case> cases = {
      {charset, page, true, true, true},
      {charset, "<meta charset=\"UTF-8\"><meta charset='gbk'>", true, true, true},
      {charset, "<META CONTENT=\"text/html; CHARSET=GBK\">", false, true, true},
      {charset, "<META CONTENT=\"text/html; CHARSET=GBK\">", true, true, true},
      {charset, "<meta\ncharset=gbk>", true, true, true},
      {"(\\d+)-(\\d+)?", "电话 010-12345 和 020- 结束", false, false, true, "[$2/$1]"},
      {"[\\u4e00-\\u9fa5]+", "abc中文def汉字", false, false, true, "($&)"},
      {"\\w+", "ab中cd_9 é", false, false, true},
      {"\\bcat\\b", "cat concat cat.", true, false, true, "dog"},
      {"a*", "baaac", false, false, true, "-"},
      {"a*?", "aa", false, false, true, "-"},
      {"", "中文", false, false, true, "|"},
      {"(x)?(y)?z", "z yz xz", false, false, true, "[$1|$2]"},
      {"^\\s*(\\S+)\\s*$", "  头  ", false, false, false, "$1"},
      {"^(\\w)", "ab\ncd\n", false, true, true, "$1$1"},
      {"(\\w)$", "ab\ncd", false, true, true, "<$1>"},
      {"(\\w)$", "ab\ncd", false, false, true, "<$1>"},
      {"a.c", "abc a\nc a中c", false, false, true},
      {"(?:ab)+?", "ababab", false, false, true},
      {"(a)|(b)", "ab", false, false, true, "[$1$2]"},
      {"(?=(a+))a*b\\1", "baaabac", false, false, true},
      {"(a)\\1", "aA aa", true, false, true},
      {"\\x41\\u0042", "ABC", false, false, true},
      {"[^abc]+", "abc中d", false, false, true},
      {"\\d{2,3}", "1 12 1234 12345", false, false, true, "#"},
      {"(?<!a)b", "ab cb b", false, false, true},
      {"(?<y>\\d)(?<m>\\d)", "12 34", false, false, true, "$2$1"},
      {"a|ab", "abc", false, false, true},
      {"(", "x", false, false, true},
      {"[b-a]", "x", false, false, true},
      {"x{2,1}", "x", false, false, true},
      {"\\", "x", false, false, true},
      {"b", "abcb", false, false, false, "$`$'"},
      {"(b)", "abc", false, false, true, "$$1=$1 $9 $01 $10"},
      {"中+", "中中文中", false, false, true, "$&!"},
      {"[A-Z]", "aBc", true, false, true, "_"},
      {"\\S+", "一\t二 三", false, false, true},
  };
  const json expected = runNode(cases);
  ASSERT_TRUE(expected.is_array()) << "node gave no usable output";
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(caseJson(cases[i]).dump());
    json ours = runLayer(cases[i]);
    ours.erase("why");
    if (expected[i].at("error").get<bool>()) {
      EXPECT_TRUE(ours.at("error").get<bool>());
    } else {
      EXPECT_EQ(ours, expected[i]);
    }
  }
}

// Where the dialect differs from ECMAScript, on purpose or by the engine underneath.
TEST(RegExpAgainstNode, DocumentedDifferences) {
  if (nodePath().empty()) GTEST_SKIP() << "node is not installed";
  ComScope com;
  struct Difference {
    const char* why;
    Case c;
    const char* ours;  // what this engine gives, as JSON
  };
  const std::vector<Difference> differences = {
      {"'.' stops only at a line feed, not at a carriage return", {"a.b", "a\rb"},
       R"({"error":false,"matches":[{"groups":[],"index":0,"value":"a\rb"}],"replaced":"<a\rb>"})"},
      {"multiline anchors see only line feeds as line ends", {"^b", "a\rb", false, true},
       R"({"error":false,"matches":[],"replaced":"a\rb"})"},
      {"\\s is ASCII only (no ideographic space)", {"a\\sb", "a　b"},
       R"({"error":false,"matches":[],"replaced":"a　b"})"},
      {"a repeated group keeps a capture from an earlier round", {"(?:(a)|b)+", "ab"},
       R"({"error":false,"matches":[{"groups":["a"],"index":0,"value":"ab"}],"replaced":"<ab>"})"},
      {"lookbehind must have a bounded length", {"(?<=a+)b", "aab"}, R"({"error":true})"},
      {"PCRE2 syntax that ECMAScript rejects is accepted", {"a++b", "aab"},
       R"({"error":false,"matches":[{"groups":[],"index":0,"value":"aab"}],"replaced":"<aab>"})"},
      {"an optional empty class never matches", {"x[]?", "x"},
       R"({"error":false,"matches":[],"replaced":"x"})"},
      {"$<name> is not a replacement reference", {"(?<y>a)", "a", false, false, true, "[$<y>]"},
       R"({"error":false,"matches":[{"groups":["a"],"index":0,"value":"a"}],"replaced":"[$<y>]"})"},
  };
  std::vector<Case> cases;
  for (const Difference& d : differences) cases.push_back(d.c);
  const json expected = runNode(cases);
  ASSERT_TRUE(expected.is_array());
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(differences[i].why);
    json ours = runLayer(cases[i]);
    ours.erase("why");
    EXPECT_EQ(ours, json::parse(differences[i].ours));
    EXPECT_NE(ours, expected[i]) << "no longer a difference";
  }
}

}  // namespace
