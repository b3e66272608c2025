/*
 * Checks urlHost, urlPort, urlPath and headerValue, mostly by tables. For urlHost's levels a
 * second implementation is run against it on 3000 random URLs built from awkward fragments, and a
 * host of 65,537 labels checks that very large counts still give the whole host.
 */
#include "http/url_parts.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>

namespace {

struct HostCase {
  GbkText url;
  bool rootDomainOnly, keepPort;
  std::optional<int> levels;
  GbkText expected;
};

TEST(UrlHost, Table) {
  const HostCase cases[] = {
      {"HTTP://A.B.C:8080/x/Y", false, false, {}, "a.b.c"},
      {"HTTP://A.B.C:8080/x/Y", false, true, {}, "a.b.c:8080"},
      {"HTTP://A.B.C:8080/x/Y", true, false, {}, "b.c"},
      {"HTTP://A.B.C:8080/x/Y", true, true, {}, "b.c:8080"},
      {"a.b.c", false, false, {}, "a.b.c"},
      {"https://a.b.c", false, false, {}, "a.b.c"},
      {"1.2.3.4", true, false, {}, "3.4"},
      {"http://a.b?x=1", false, false, {}, "a.b?x=1"},
      {"a.b/?r=http://c.d/", false, false, {}, "c.d"},
      {"ftp://a.b/", false, false, {}, "ftp"},
      {"", false, false, {}, ""},
      {"http://w.x.y.z/p", true, false, 0, "z"},
      {"http://w.x.y.z/p", false, false, 0, "y.z"},
      {"http://w.x.y.z/p", true, false, 1, "y.z"},
      {"http://w.x.y.z/p", false, false, 1, "x.y.z"},
      {"y.z", false, false, 1, "y.z"},
      {"http://w.x.y.z/p", false, false, 2147483647, "w.x.y.z"},
      {"http://w.x.y.z:81/p", true, false, -3, "z"},  // the port is cut after the labels
      {"http://w.x.y.z:81/p", true, true, -3, "z:81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlHost(c.url, c.rootDomainOnly, c.keepPort, c.levels), c.expected)
        << c.url << " root=" << c.rootDomainOnly << " port=" << c.keepPort
        << " levels=" << c.levels.value_or(-99);
  }
}

// The steps with `levels` as written: one reverse search of the text per level.
GbkText hostByReverseSearches(const GbkText& url, bool rootDomainOnly, bool keepPort, int levels) {
  GbkText text = replaceText(lowerText(url), "http://", "", {}, {}, true);
  text = replaceText(text, "https://", "", {}, {}, true);
  const int slash = findText(text, "/");
  if (slash != -1) text = textLeft(text, slash - 1);
  const int length = textLength(text);
  int s = length;
  // Each level moves s to the dot before it; the loop stops once a search finds none, so INT_MAX
  // costs one search per label. Negative levels skip it, acting like 0.
  for (int i = 0; i < levels && s != -1; ++i) s = findTextReverse(text, ".", s);
  // With w.x.y.z and levels 0, d1 is the last dot at 6, so rootDomainOnly keeps 7 - 6 = 1
  // character, z; otherwise d2 is the dot at 4 and y.z stays.
  const int d1 = findTextReverse(text, ".", s);
  if (rootDomainOnly) {
    if (d1 != -1) text = textRight(text, length - d1);
  } else if (d1 != -1) {
    const int d2 = findTextReverse(text, ".", d1);
    if (d2 != -1) text = textRight(text, length - d2);
  }
  if (keepPort) return text;
  const int colon = findText(text, ":");
  return colon == -1 ? text : textLeft(text, colon - 1);
}

TEST(UrlHost, LevelsAgreeWithOneReverseSearchPerLevel) {
  // Labels of letters, a two-byte character with "." as its second byte, dots in a row,
  // a port, a path; levels from below 0 to far beyond the labels.
  const GbkText fragments[] = {"a",  "Bc",   ".", ".",    "..", "\x81.", "\xD6\xD0",
                               ":8", "/p.q", "http://"};
  // A fixed seed brings any failing URL back on every run.
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    GbkText url;
    for (int i = static_cast<int>(random() % 12); i > 0; --i)
      url += fragments[random() % std::size(fragments)];
    const int levels = static_cast<int>(random() % 12) - 2;
    const bool root = random() % 2 == 0, port = random() % 2 == 0;
    ASSERT_EQ(urlHost(url, root, port, levels), hostByReverseSearches(url, root, port, levels))
        << testing::PrintToString(url) << " levels=" << levels << " root=" << root
        << " port=" << port;
  }
}

TEST(UrlHost, ManyLabelsWithLargeLevels) {
  GbkText url = "http://";
  for (int i = 0; i < 65536; ++i) url += "a.";
  url += "b/x";
  // 65,537 labels: all of them for any larger count, the last 1002 or 1001 for 1000.
  EXPECT_EQ(urlHost(url, false, false, INT_MAX), url.substr(7, url.size() - 9));
  EXPECT_EQ(urlHost(url, true, false, INT_MAX), url.substr(7, url.size() - 9));
  GbkText last1002;
  for (int i = 0; i < 1001; ++i) last1002 += "a.";
  // 1001 copies of a. plus b make 1002 labels; rootDomainOnly keeps one fewer, hence substr(2).
  EXPECT_EQ(urlHost(url, false, false, 1000), last1002 + "b");
  EXPECT_EQ(urlHost(url, true, false, 1000), last1002.substr(2) + "b");
}

TEST(UrlPort, Table) {
  const struct {
    GbkText url;
    int expected;
  } cases[] = {
      {"http://a.b:8080/x", 8080},
      {"https://a.b/x", 443},
      {"HTTPS://a.b", 443},
      {"a.b", 80},
      {"http://a.b:/x", 0},
      {"http://a.b:x/", 0},
      {"", 80},
      {"http://a.b:\xA3\xB8\xA3\xB1/", 81},  // full-width digits
      {"http://a.b:-5/", -5},
      {"http://a.b:99999999999999/", 2147483647},
      {"http://a.b:1:2/", 2},  // the last ":" counts
  };
  // The last colon's number counts (1:2 gives 2), full-width digits included; a colon without a
  // number gives 0, too large a number stops at 2147483647, and with no port https gives 443,
  // anything else 80.
  for (const auto& c : cases) EXPECT_EQ(urlPort(c.url), c.expected) << c.url;
}

TEST(UrlPath, Table) {
  const struct {
    GbkText url, expected;
  } cases[] = {
      {"http://a.b/x/y?z=1", "/x/y?z=1"},
      {"http://A.B:81/P", "/P"},
      {"http://a.b", "/"},
      {"a.b/c", "/c"},
      {"http://a.b?x=1", "/"},
      {"", "/"},
      {"https://a.b/jsts/ebit/start?k=a%2Fb", "/jsts/ebit/start?k=a%2Fb"},
  };
  // The path starts at the first / after the host and keeps its case and query; without one, even
  // before a query, it is /.
  for (const auto& c : cases) EXPECT_EQ(urlPath(c.url), c.expected) << c.url;
}

TEST(HeaderValue, Table) {
  // The value is everything after the first colon less its leading spaces; a trailing CR stays,
  // and no colon gives empty.
  EXPECT_EQ(headerValue("User-Agent: X"), "X");
  EXPECT_EQ(headerValue("Host:a:b"), "a:b");
  EXPECT_EQ(headerValue("no colon"), "");
  EXPECT_EQ(headerValue("A:   "), "");
  EXPECT_EQ(headerValue("A: b\r"), "b\r");
  EXPECT_EQ(headerValue(""), "");
}

}  // namespace
