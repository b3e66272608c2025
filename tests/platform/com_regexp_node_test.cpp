// "VBScript.RegExp" against a second ECMAScript engine: node's RegExp. Tables of patterns,
// flags and subjects (ASCII, Chinese, and characters outside GBK) must give the same
// match values, offsets, groups and replace results, or be refused by both; the
// documented dialect differences are listed apart, with what this engine gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_regexp_oracle.h"
#include "platform/com/com_apartment.h"

namespace {

using nlohmann::json;
using regexp_oracle::Case;

struct ComScope {
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

void expectSameAsNode(const std::vector<Case>& cases) {
  const json expected = regexp_oracle::runNode(cases);
  ASSERT_TRUE(expected.is_array()) << "node gave no usable output";
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(regexp_oracle::caseJson(cases[i]).dump());
    EXPECT_EQ(regexp_oracle::runLayer(cases[i]), expected[i]);
  }
}

TEST(RegExpAgainstNode, SameOutcomesOnTheTable) {
  if (regexp_oracle::nodePath().empty()) GTEST_SKIP() << "node is not installed";
  ComScope com;
  const std::string page =
      "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
      "\n<title>中文标题</title></head>";
  const std::string charset = "<meta.+?charset=[^\\w]?([-\\w]+)";
  expectSameAsNode({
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
  });
}

// Syntax that ECMAScript reads its own way, where PCRE2 would read it differently or
// refuse it.
TEST(RegExpAgainstNode, EcmaScriptSyntaxWherePcre2Differs) {
  if (regexp_oracle::nodePath().empty()) GTEST_SKIP() << "node is not installed";
  ComScope com;
  expectSameAsNode({
      // A decimal escape above the group count: octal, or the digit itself.
      {"a\\1", "a\x01 a1"},
      {"(a)\\2", "a\x02"},
      {"\\8\\9", "89"},
      {"(a)\\18", "a\x01" "8"},
      {"(a)\\10", "a\b"},
      {"\\08", std::string("\0" "8", 2)},
      {"\\377\\400", "\xC3\xBF 0"},
      {"\\1(a)", "a"},  // forward reference: unset, matches the empty text
      // What looks like a POSIX class is a plain class.
      {"[.a.]", ".a"},
      {"[:a:]", ":a"},
      {"[=a=]", "=a"},
      {"[[:alpha:]]", "a:] x]"},
      // A class escape at either end of a range: the "-" is a member.
      {"[\\d-z]", "5-zy"},
      {"[a-\\d]", "a-5b"},
      {"[\\w-.]", "w.-,"},
      {"[\\s-\\d]", " -5x"},
      // Escapes with no meaning of their own are the character itself.
      {"[\\B]", "B\\"},
      {"[\\b]", "\b b"},
      {"\\k<a>", "k<a>"},
      {"\\g1", "g1"},
      {"\\o", "o"},
      {"\\A\\Z\\z\\h\\e\\a\\R\\K\\G\\Q\\E", "AZzheaRKGQE"},
      {"\\p{L}", "p{L} pL"},
      {"\\P\\X\\N\\C\\y", "PXNCy"},
      {"\\u{2}", "uu"},
      {"\\x4", "x4"},
      {"\\u12", "u12"},
      // \c: a control character before a letter; otherwise a backslash.
      {"\\c", "\\c"},
      {"a\\c", "a\\c"},
      {"\\c1", "\\c1"},
      {"\\cJ", "\n"},
      {"[\\c1]", "\x11"},
      {"[\\c_]", "\x1F"},
      {"[\\c]", "\\c"},
      // \v is U+000B only.
      {"\\v", "\n\v"},
      {"[\\v]", "\n\v"},
      // Repeat counts beyond PCRE2's own.
      {"a{65536}", "aa"},
      {"a{0,65536}", "aaa"},
      {"a{65536,}", "a"},
      {"a{0,99999999999999999999}", "aa"},
      // Braces that are no quantifier are characters; a quantifier with nothing before
      // it is refused.
      {"a{,5}", "a{,5}"},
      {"a{1", "a{1"},
      {"}]", "}]"},
      {"{1}", "x"},
      {"a{2}{3}", "aaaaaa"},
      {"a**", "a"},
      {"^*", "a"},
      {"\\b+", "a"},
      // PCRE2-only syntax ECMAScript refuses.
      {"a++b", "aab"},
      {"(?i)a", "a"},
      {"(?|a)", "a"},
      {"(?#c)a", "a"},
      {"(*FAIL)", "a"},
      {"(?<=a)*", "a"},
      // Named groups: \k then names a group, forward or back.
      {"(?<a>x)\\k<a>", "xx"},
      {"\\k<a>(?<a>x)", "x"},
      {"(?<a>x)\\k<b>", "xx"},
      {"(?<a>x)\\k", "xk"},
      {"(?<a>.)[\\k]", "k"},
      {"(?<a>x)(?<a>y)", "xy"},
      {"(?<$a_1>x)(?<中文>y)", "xy"},
      {"(?<\\u0041>x)\\k<A>", "xx"},
      // Empty classes and repeated assertions.
      {"x[]?", "x"},
      {"[^]", "\n"},
      {"(?=a)*", "a"},
      {"(?=(a))*", "a"},
      {"(?=(a))+", "a"},
      {"(?!(a)){2}b", "b ab"},
      {"(a\\1)", "a"},
      {"(a)|\\1b", "b"},
      {std::string(500, '(') + "a" + std::string(500, ')'), "a"},
  });
}

// Lookbehinds whose length is fixed although PCRE2 would not see it so as written: a
// repeat that never runs, and an alternative that can never match.
TEST(RegExpAgainstNode, LookbehindsOfFixedLength) {
  if (regexp_oracle::nodePath().empty()) GTEST_SKIP() << "node is not installed";
  ComScope com;
  expectSameAsNode({
      {"(?<=a{0})b", "ab b"},
      {"(?<!a{0})b", "ab b"},
      {"(?<=(a){0})b\\1", "ab"},
      {"(?<=x(a){0}|y)b", "xb yb ab"},
      {"(?<=(?=a)?a)b", "ab cb"},
      {"(?<=(?=(a))?a)b\\1", "ab"},
      {"(?<=(?!b)*a)b", "ab cb"},
      {"(?<=a[]?)b", "ab b"},
      {"(?<=a[]*c)b", "acb ab"},
      {"(?<=a(?:b|[]))d", "abd ad"},
      {"(?<!a(?:b|[]))d", "abd ad cd"},
      {"(?<=a(?:bc|[]))d", "abcd ad"},
      {"(?<=a(?:bc|x[]y|()[]))d\\1", "abcd"},
      {"(?<=(?:[^\\s\\S]|b)c)d", "bcd cd"},
      {"(?<=(?:[]|[]))d", "d"},
      {"(?<=a(?:b|[]|c))d", "abd acd ad"},
  });
}

TEST(RegExpAgainstNode, IgnoringCaseFollowsEcmaScript) {
  if (regexp_oracle::nodePath().empty()) GTEST_SKIP() << "node is not installed";
  ComScope com;
  const std::string kelvin = "\u212A", longS = "\u017F";
  const std::vector<std::string> patterns = {"k", "s", "K", "S", "[a-z]+", "[k]", "[^k]", "\\w",
                                             "\\W", kelvin, longS, "[" + kelvin + longS + "]"};
  std::vector<Case> cases;
  for (const std::string& p : patterns) {
    cases.push_back({p, "k K s S " + kelvin + " " + longS, true});
  }
  for (const auto& [p, s] : std::vector<std::pair<std::string, std::string>>{
           {"σ", "ς Σ σ"}, {"µ", "μ Μ µ"}, {"é", "É é"}, {"ß", "ẞ ß SS"}, {"ᾳ", "ᾼ ᾳ"},
           {"ǆ", "Ǆ ǅ ǆ"}, {"[α-ω]+", "ΑΒΓ αβγ"}, {"[^α-ω]", "Α α"}, {"i", "İ ı I i"},
           {"中", "中"}}) {
    cases.push_back({p, s, true});
  }
  expectSameAsNode(cases);
}

// Where the dialect differs from ECMAScript, on purpose or by the engine underneath.
TEST(RegExpAgainstNode, DocumentedDifferences) {
  if (regexp_oracle::nodePath().empty()) GTEST_SKIP() << "node is not installed";
  ComScope com;
  struct Difference {
    const char* why;
    Case c;
    json ours;
  };
  const std::string deep = std::string(501, '(') + "a" + std::string(501, ')');
  const std::string manyA(65537, 'a');
  const std::vector<Difference> differences = {
      {"'.' stops only at a line feed, not at a carriage return", {"a.b", "a\rb"},
       R"({"error":false,"matches":[{"groups":[],"index":0,"value":"a\rb"}],"replaced":"<a\rb>"})"_json},
      {"multiline anchors see only line feeds as line ends", {"^b", "a\rb", false, true},
       R"({"error":false,"matches":[],"replaced":"a\rb"})"_json},
      {"\\s is ASCII only (no ideographic space)", {"a\\sb", "a　b"},
       R"({"error":false,"matches":[],"replaced":"a　b"})"_json},
      {"a repeated group keeps a capture from an earlier round", {"(?:(a)|b)+", "ab"},
       R"({"error":false,"matches":[{"groups":["a"],"index":0,"value":"ab"}],"replaced":"<ab>"})"_json},
      {"a round of a repeated group that matches the empty text ends the repetition",
       {"(?:|a)*", "aa"},
       R"({"error":false,"matches":[{"groups":[],"index":0,"value":""},{"groups":[],"index":1,"value":""},
           {"groups":[],"index":2,"value":""}],"replaced":"<>a<>a<>"})"_json},
      {"lookbehind needs a fixed length per alternative, even a bounded one is refused",
       {"(?<=a{1,2})b", "aab"}, R"({"error":true})"_json},
      {"inside a lookbehind, the alternatives of a group that can match need one length",
       {"(?<=(?:a|bc))d", "ad bcd"}, R"({"error":true})"_json},
      {"lookbehind refuses back-references (their length is never fixed)", {"(?<=(a)\\1)b", "aab"},
       R"({"error":true})"_json},
      {"ignoring case, a back-reference folds only ASCII letters", {"(α)\\1", "αΑ", true},
       R"({"error":false,"matches":[],"replaced":"αΑ"})"_json},
      {"an upper repeat bound above 65535 counts as unbounded", {"^a{0,65536}", manyA, false, false, true, "x"},
       json{{"error", false},
            {"matches", json::array({{{"groups", json::array()}, {"index", 0}, {"value", manyA}}})},
            {"replaced", "x"}}},
      {"a lower repeat bound above 268,431,360 is refused", {"a{268431361}", "a"},
       R"({"error":true})"_json},
      {"a pattern whose compiled form exceeds PCRE2's size limit is refused (a large repeat of a group)",
       {"(?:ab){10000}", "ab"}, R"({"error":true})"_json},
      {"groups nested more than 500 deep are refused", {deep, "a"}, R"({"error":true})"_json},
      {"$<name> is not a replacement reference", {"(?<y>a)", "a", false, false, true, "[$<y>]"},
       R"({"error":false,"matches":[{"groups":["a"],"index":0,"value":"a"}],"replaced":"[$<y>]"})"_json},
  };
  std::vector<Case> cases;
  for (const Difference& d : differences) cases.push_back(d.c);
  const json expected = regexp_oracle::runNode(cases);
  ASSERT_TRUE(expected.is_array());
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(differences[i].why);
    const json ours = regexp_oracle::runLayer(cases[i]);
    EXPECT_EQ(ours, differences[i].ours);
    EXPECT_NE(ours, expected[i]) << "no longer a difference";
  }
}

}  // namespace
