// Calls winInetRequest with named arguments and keeps every out argument, for tables;
// and what the tests of the routine share.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/win_inet_client.h"
#include "platform/curl/curl_transfer.h"
#include "platform/text/gbk_text.h"
#include "platform/wininet/win_inet.h"
#include "tests/http/raw_request.h"

namespace inet_test {

struct Call {
  GbkText url = {};
  std::optional<int> method = {};
  std::optional<GbkText> data = {};
  std::optional<GbkText> cookies = {};  // given or not
  GbkText headers = {};                 // in/out; empty is the same as not given
  std::optional<bool> noRedirect = {};
  ByteArray dataBytes = {};  // in/out; empty is the same as not given
  std::optional<GbkText> proxy = {};
};

// What the caller's variables hold afterwards. The pure out arguments start as
// kUntouched, so a test can tell a written empty text from one the call left alone.
struct Outcome {
  ByteArray body;
  GbkText cookies, newCookies, headers, responseHeaders;
  ByteArray dataBytes;
  std::string text() const { return std::string(body.begin(), body.end()); }
};

inline const GbkText kUntouched = "(untouched)";
inline const GbkText kNoHeaders(5000, ' ');
inline const std::string kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
inline const std::string kDefaultLines =
    "Accept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded";

// The default block for a URL, without a trailing CR LF.
inline std::string defaultBlock(std::string_view url) {
  std::string block = kDefaultLines;
  block.replace(block.find("{url}"), 5, url);
  return block;
}

inline Outcome call(const Call& c) {
  Outcome o;
  o.cookies = c.cookies.value_or(kUntouched);
  o.newCookies = o.responseHeaders = kUntouched;
  o.headers = c.headers;
  o.dataBytes = c.dataBytes;
  o.body = winInetRequest(c.url, c.method, c.data, c.cookies ? &o.cookies : nullptr,
                          &o.newCookies, &o.headers, &o.responseHeaders, c.noRedirect,
                          &o.dataBytes, c.proxy);
  return o;
}

inline ByteArray bytes(std::string_view text) { return ByteArray(text.begin(), text.end()); }

// The lines whose name is `name` (ASCII letter case ignored).
inline std::vector<std::string> linesNamed(const RawRequest& r, std::string_view name) {
  std::vector<std::string> found;
  for (const std::string& line : r.headers) {
    const auto colon = line.find(':');
    if (colon != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < colon; ++i)
      same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                         std::tolower(static_cast<unsigned char>(name[i]));
    if (same) found.push_back(line);
  }
  return found;
}

// Every test starts with an empty cookie store, trusts no test CA and ends with the
// default time-outs and no handle left open.
class WinInetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearWinInetCookieStoreForTest();
    curl_support::setTestTrustAnchor("");
  }
  void TearDown() override {
    setWinInetTestTimeouts(kWinInetConnectTimeout, kWinInetDataTimeout);
    curl_support::setTestTrustAnchor("");
    EXPECT_EQ(winInetOpenHandleCount(), 0);
  }
};

}  // namespace inet_test
