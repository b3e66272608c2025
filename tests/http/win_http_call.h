// Calls winHttpRequest with named arguments and keeps every out argument, for tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_texts.h"
#include "http/win_http_client.h"
#include "platform/text/gbk_text.h"
#include "tests/http/raw_request.h"

struct WinHttpCall {
  GbkText url = {};
  std::optional<int> method = {};
  std::optional<GbkText> data = {};
  std::optional<GbkText> cookies = {};  // given or not
  std::optional<GbkText> headers = {};
  std::optional<bool> noRedirect = {};
  std::optional<GbkText> userName = {}, password = {};
  std::optional<GbkText> proxy = {}, proxyUserName = {}, proxyPassword = {};
  std::optional<int> timeoutSeconds = {};
};

// What the caller's variables hold afterwards. Each starts as kUntouched, so a test can
// tell a written empty text from a variable the call left alone.
struct WinHttpOutcome {
  GbkText result;
  GbkText cookies, newCookies, responseHeaders, location, statusText;
  ByteArray bodyBytes;
};

inline const GbkText kUntouched = "(untouched)";

inline WinHttpOutcome callWinHttp(const WinHttpCall& c) {
  WinHttpOutcome o;
  o.cookies = c.cookies.value_or(kUntouched);
  o.newCookies = o.responseHeaders = o.location = o.statusText = kUntouched;
  o.bodyBytes = ByteArray(kUntouched.begin(), kUntouched.end());
  o.result = winHttpRequest(c.url, c.method, c.data, c.cookies ? &o.cookies : nullptr,
                            &o.newCookies, c.headers, &o.responseHeaders, c.noRedirect,
                            c.userName, c.password, c.proxy, c.proxyUserName, c.proxyPassword,
                            c.timeoutSeconds, &o.location, &o.statusText, &o.bodyBytes);
  return o;
}

// The header lines without those the platform writes itself.
inline std::vector<std::string> callerLines(const RawRequest& r) {
  std::vector<std::string> lines;
  for (const std::string& line : r.headers) {
    std::string name = line.substr(0, line.find(':'));
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "host" || name == "content-length" || name == "connection") continue;
    lines.push_back(line);
  }
  return lines;
}
