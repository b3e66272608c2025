/*
 * Checks mergeCookies and the helpers beneath it. The merged text holds the new entries in their
 * order, then each old entry whose name the new text lacks, joined by "; ". An entry valued
 * exactly "deleted" drops its name, spaces inside entries go, and the cleaned new text is written
 * back joined by ";". Names compare case-sensitively.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include "platform/codepage/code_page.h"

namespace {

struct MergeCase {
  GbkText cookies, newCookies, expected, newAfter;
};

TEST(MergeCookies, Table) {
  // Repeated old names keep only the first; repeated new names all stay, and only identical
  // entries collapse. A trailing empty entry is dropped; one elsewhere stays.
  const MergeCase cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
      {"a=1; b=2", "a=deleted", "b=2", "a=deleted"},
      {"a=1", "c=3;a=deleted;a=5", "c=3; a=5", "c=3;a=deleted;a=5"},
      {"a=1", "", "a=1", ""},
      {"", "x=1", "x=1", "x=1"},
      {"", "", "", ""},
      {"a=1; a=2", "", "a=1", ""},
      {"", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
      {"", "a=1; a=1", "a=1", "a=1;a=1"},
      {"s=hello world", "", "s=helloworld", ""},
      {"A=1", "a=2", "a=2; A=1", "a=2"},
      {"a=1", "b=DELETED", "b=DELETED; a=1", "b=DELETED"},
      {"x", "x=1", "x=1", "x=1"},
      {"a=1;;b=2", "", "a=1; ; b=2", ""},
      {";a=1", "", "; a=1", ""},
      {"a=1;", "", "a=1", ""},
      // Full-width spaces go too; tabs stay.
      {"a=\xA1\xA1" "1", "b=\t2", "b=\t2; a=1", "b=\t2"},
  };
  for (const auto& c : cases) {
    GbkText cookies = c.cookies;
    GbkText newCookies = c.newCookies;
    EXPECT_EQ(mergeCookies(&cookies, &newCookies), c.expected) << c.cookies << " + " << c.newCookies;
    EXPECT_EQ(cookies, c.expected);
    EXPECT_EQ(newCookies, c.newAfter);
  }
}

// A null pointer counts as an empty text; a given newCookies is still rewritten without spaces.
TEST(MergeCookies, OmittedArgumentsWorkOnEmptyValues) {
  GbkText cookies = "a=1";
  EXPECT_EQ(mergeCookies(&cookies, nullptr), "a=1");
  GbkText newCookies = "b = 2";
  EXPECT_EQ(mergeCookies(nullptr, &newCookies), "b=2");
  EXPECT_EQ(newCookies, "b=2");
  EXPECT_EQ(mergeCookies(nullptr, nullptr), "");
}

// The 10,000 even entries are renewed and come first in order (entry 9999 is c19998, i = 2 ×
// 9999), then the odd ones still old, from c1.
TEST(MergeCookies, ManyEntriesKeepTheirOrder) {
  GbkText cookies;
  GbkText fresh;
  for (int i = 0; i < 20000; ++i) {
    cookies += "c" + std::to_string(i) + "=old;";
    if (i % 2 == 0) fresh += "c" + std::to_string(i) + "=new;";
  }
  const GbkText merged = mergeCookies(&cookies, &fresh);
  const TextArray entries = splitText(merged, "; ");
  ASSERT_EQ(entries.size(), 20000u);
  EXPECT_EQ(entries[0], "c0=new");
  EXPECT_EQ(entries[9999], "c19998=new");
  EXPECT_EQ(entries[10000], "c1=old");
}

TEST(CookieName, Table) {
  // The name is the text before the first =, or the whole entry without one, with ordinary and
  // full-width spaces trimmed.
  EXPECT_EQ(cookieName("a=b=c"), "a");
  EXPECT_EQ(cookieName("=x"), "");
  EXPECT_EQ(cookieName(" a =1"), "a");
  EXPECT_EQ(cookieName("a"), "a");
  EXPECT_EQ(cookieName(""), "");
  EXPECT_EQ(cookieName("\xA1\xA1n\xA1\xA1=v"), "n");
}

TEST(HasCookieName, ComparesNamesExactly) {
  const TextArray entries = {"a=1", " b =2", "", "c"};
  EXPECT_TRUE(hasCookieName(entries, "b"));
  EXPECT_TRUE(hasCookieName(entries, "c"));
  EXPECT_TRUE(hasCookieName(entries, ""));
  EXPECT_FALSE(hasCookieName(entries, "A"));
  EXPECT_FALSE(hasCookieName({}, ""));
}

TEST(JoinUnique, Table) {
  // A repeated piece keeps its first place; a trailing empty piece is dropped, while an empty
  // piece elsewhere counts once, so ;a;;a becomes ;a.
  EXPECT_EQ(joinUnique("a; b; a", "; "), "a; b");
  EXPECT_EQ(joinUnique("a; a; ", "; "), "a");
  EXPECT_EQ(joinUnique(";a;;a", ";"), ";a");
  EXPECT_EQ(joinUnique("abc", ""), "abc");
  EXPECT_EQ(joinUnique("", "; "), "");
}

TEST(IndexOfText, Table) {
  const TextArray list = {"", "a"};
  EXPECT_EQ(indexOfText(list, ""), 1);
  EXPECT_EQ(indexOfText(list, "a"), 2);
  EXPECT_EQ(indexOfText(list, "b"), -1);
  EXPECT_EQ(indexOfText({}, "a"), -1);
}

}  // namespace
