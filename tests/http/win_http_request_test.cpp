// What winHttpRequest puts on the wire, recorded byte for byte by a loopback server.
#include <gtest/gtest.h>

#include <algorithm>

#include "http/http_texts.h"
#include "platform/codepage/code_page.h"
#include "platform/winhttp/win_http.h"
#include "tests/fixtures/recording_server.h"
#include "tests/http/win_http_call.h"

namespace {

using fixtures::RecordingServer;

// The six default lines, listed in the order they go out after Host.
const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312";
const std::string kLanguage = "Accept-Language: zh-cn";
const std::string kContentType = "Content-Type: application/x-www-form-urlencoded";
const std::string kCache = "Cache-Control: no-cache";

// A 200 response with the given body and no extra header lines.
std::string ok(std::string_view body) { return RecordingServer::httpResponse(200, "OK", {}, body); }

TEST(WinHttpRequest, KeyFetchSendsExactlyTheDefaultLinesAndOneBlank) {
  RecordingServer server;
  server.respond(ok("\"k3y\""));
  const auto out = callWinHttp({.url = server.url("/Index/encrypchar.html"), .method = 1, .data = " "});
  EXPECT_EQ(out.result, "\"k3y\"");
  // The exact bytes: request line, Host with the port, the six defaults, Content-Length 1 for the
  // one-byte body " ", the blank line, then the body.
  EXPECT_EQ(server.waitForRequest(0),
            "POST /Index/encrypchar.html HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
            kUserAgent + "\r\n" + kAccept + "\r\n" + kEncoding + "\r\n" + kLanguage + "\r\n" +
            kContentType + "\r\n" + kCache + "\r\n" +
            "Content-Length: 1\r\n"
            "\r\n"
            " ");
  // Handles are counted after every call, even a successful one.
  EXPECT_EQ(winHttpOpenHandleCount(), 0);
}

// Marker rules: a default line goes out only when the block has no marker of it yet.
struct MarkerCase {
  const char* name;
  // nullopt means "not given", which differs from a given empty text (see emptyCookiesGiven).
  std::optional<GbkText> headers;
  std::optional<GbkText> cookies;
  // Caller lines come first, then the defaults not suppressed, and any Cookie line built from
  // cookies comes last.
  std::vector<std::string> lines;  // what goes out besides Host and Content-Length
};

// gtest prints a failing case by its name rather than by its raw fields.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class WinHttpMarkers : public ::testing::TestWithParam<MarkerCase> {};

// One call per case. The recorded request is reduced to the lines compared against c.lines.
TEST_P(WinHttpMarkers, BlockGoesOutInOrder) {
  const MarkerCase& c = GetParam();
  RecordingServer server;
  callWinHttp({.url = server.url("/"), .cookies = c.cookies, .headers = c.headers});
  EXPECT_EQ(callerLines(parseRequest(server.waitForRequest(0))), c.lines);
}

// Markers are searched for anywhere in the caller block, including inside another name: "X-Accept:
// " suppresses Accept, and "X-Cache-Control: " suppresses Cache-Control. User-Agent is matched in
// any letter case but needs the blank after the colon. Content-Type is matched with or without the
// blank but only in exact case. A cookie line in the headers, in any case, beats the cookies
// argument. Empty cookies add no Cookie line.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinHttpMarkers,
    ::testing::Values(
        MarkerCase{"none", {}, {},
                   {kUserAgent, kAccept, kEncoding, kLanguage, kContentType, kCache}},
        MarkerCase{"lowerCaseUserAgentSuppresses", "user-agent: X", {},
                   {"user-agent: X", kAccept, kEncoding, kLanguage, kContentType, kCache}},
        MarkerCase{"userAgentWithoutBlankDoesNot", "User-Agent:X", {},
                   {"User-Agent:X", kUserAgent, kAccept, kEncoding, kLanguage, kContentType,
                    kCache}},
        MarkerCase{"exactContentTypeSuppresses", "Content-Type: text/plain", {},
                   {"Content-Type: text/plain", kUserAgent, kAccept, kEncoding, kLanguage,
                    kCache}},
        MarkerCase{"exactContentTypeWithoutBlankSuppresses", "Content-Type:text/plain", {},
                   {"Content-Type:text/plain", kUserAgent, kAccept, kEncoding, kLanguage,
                    kCache}},
        MarkerCase{"lowerCaseContentTypeDoesNot", "content-type: text/plain", {},
                   {"content-type: text/plain", kUserAgent, kAccept, kEncoding, kLanguage,
                    kContentType, kCache}},
        MarkerCase{"markerInsideAnotherName", "X-Accept: 1\r\nX-Cache-Control: 2", {},
                   {"X-Accept: 1", "X-Cache-Control: 2", kUserAgent, kEncoding, kLanguage,
                    kContentType}},
        MarkerCase{"cookieLineFromCookies", {}, "a=1; b=2",
                   {kUserAgent, kAccept, kEncoding, kLanguage, kContentType, kCache,
                    "Cookie: a=1; b=2"}},
        MarkerCase{"cookieLineInHeadersWins", "cookie: z=9", "a=1",
                   {"cookie: z=9", kUserAgent, kAccept, kEncoding, kLanguage, kContentType,
                    kCache}},
        MarkerCase{"emptyCookiesGiven", {}, "",
                   {kUserAgent, kAccept, kEncoding, kLanguage, kContentType, kCache}},
        MarkerCase{"twoCallerLines", "X-A: 1\r\nX-B: 2", {},
                   {"X-A: 1", "X-B: 2", kUserAgent, kAccept, kEncoding, kLanguage,
                    kContentType, kCache}}),
    [](const auto& info) { return std::string(info.param.name); });

// Method numbers, and a body whatever the method.
struct MethodCase {
  int method;
  // nullopt sends no body, unlike a given text.
  std::optional<GbkText> data;
  std::string requestLine;
  std::string body;
  // nullopt means the request must have no Content-Length line at all.
  std::optional<std::string> contentLength;
};

// A failing case is printed by its method number and the expected request line.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.method << " " << c.requestLine; }

class WinHttpMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(WinHttpMethods, VerbAndBody) {
  const MethodCase& c = GetParam();
  RecordingServer server;
  // A HEAD answer names a length it never sends: the call must not wait for it.
  server.respond("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n" +
                 std::string(c.requestLine.starts_with("HEAD") ? "" : "body"));
  const auto out = callWinHttp({.url = server.url("/m?q=1"), .method = c.method, .data = c.data});
  const RawRequest r = parseRequest(server.waitForRequest(0));
  EXPECT_EQ(r.requestLine, c.requestLine);
  EXPECT_EQ(r.body, c.body);
  std::optional<std::string> length;
  // substr(16) drops the 16 characters of "Content-Length: ", so "Content-Length: 7" yields "7".
  for (const auto& line : r.headers)
    if (line.starts_with("Content-Length: ")) length = line.substr(16);
  EXPECT_EQ(length, c.contentLength);
  EXPECT_EQ(out.statusText, "200 OK");
  EXPECT_EQ(out.result, c.requestLine.starts_with("HEAD") ? "" : "body");
}

// 0, 1, 2 and 3 map to GET, POST, HEAD and PUT, while 7 and -1 fall back to GET. A body goes out
// with any method, even GET and HEAD. Content-Length is its byte count ("a=1&b=2" is 7). Without
// data only POST still sends a length, "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, WinHttpMethods,
    ::testing::Values(MethodCase{0, {}, "GET /m?q=1 HTTP/1.1", "", {}},
                      MethodCase{0, "a=1", "GET /m?q=1 HTTP/1.1", "a=1", "3"},
                      MethodCase{1, {}, "POST /m?q=1 HTTP/1.1", "", "0"},
                      MethodCase{1, "a=1&b=2", "POST /m?q=1 HTTP/1.1", "a=1&b=2", "7"},
                      MethodCase{2, {}, "HEAD /m?q=1 HTTP/1.1", "", {}},
                      MethodCase{2, "xyz", "HEAD /m?q=1 HTTP/1.1", "xyz", "3"},
                      MethodCase{3, "put", "PUT /m?q=1 HTTP/1.1", "put", "3"},
                      MethodCase{7, "x", "GET /m?q=1 HTTP/1.1", "x", "1"},
                      MethodCase{-1, {}, "GET /m?q=1 HTTP/1.1", "", {}}));

TEST(WinHttpRequest, BodyGoesOutAsGbkBytes) {
  RecordingServer server;
  // The body is given as GBK bytes and must arrive unchanged, not re-encoded.
  const GbkText data = gbkFromUtf8("k=中文");
  callWinHttp({.url = server.url("/"), .method = 1, .data = data});
  EXPECT_EQ(parseRequest(server.waitForRequest(0)).body, data);
}

TEST(WinHttpRequest, UrlWithoutPathAsksForRoot) {
  RecordingServer server;
  // The request line expected here is just the root path, with no query in it.
  callWinHttp({.url = server.url("?x=1")});
  EXPECT_EQ(parseRequest(server.waitForRequest(0)).requestLine, "GET / HTTP/1.1");
}

// Basic credentials go out only when both halves are given.
TEST(WinHttpRequest, ServerCredentialsNeedBothHalves) {
  struct Case {
    std::optional<GbkText> user, password;
    std::optional<std::string> authorization;
  };
  // Only the first case sends an Authorization line. A missing user, a missing password or an
  // empty password sends none, and each call still gets 200.
  const Case cases[] = {
      {"user", "secret", "Authorization: Basic dXNlcjpzZWNyZXQ="},
      {"user", {}, {}},
      {{}, "secret", {}},
      {"user", "", {}},
  };
  for (const Case& c : cases) {
    RecordingServer server;
    const auto out = callWinHttp({.url = server.url("/"), .userName = c.user, .password = c.password});
    std::optional<std::string> authorization;
    for (const auto& line : parseRequest(server.waitForRequest(0)).headers)
      if (line.starts_with("Authorization:")) authorization = line;
    // Absent halves show as "-" in the failure message.
    EXPECT_EQ(authorization, c.authorization) << c.user.value_or("-") << c.password.value_or("-");
    EXPECT_EQ(out.statusText, "200 OK");
  }
}

// The recording server stands in for the proxy: it sees the absolute-form request.
TEST(WinHttpRequest, PlainUrlGoesThroughTheProxyWithItsCredentials) {
  RecordingServer proxy;
  proxy.respond(ok("via proxy"));
  const GbkText address = "127.0.0.1:" + std::to_string(proxy.port());
  // origin.invalid never resolves, so a result proves the proxy was used. The proxy receives the
  // absolute-form request line with the port and query intact.
  const auto out = callWinHttp({.url = "http://origin.invalid:8080/p?q=1",
                                .proxy = address,
                                .proxyUserName = "pu",
                                .proxyPassword = "pp"});
  EXPECT_EQ(out.result, "via proxy");
  const RawRequest r = parseRequest(proxy.waitForRequest(0));
  EXPECT_EQ(r.requestLine, "GET http://origin.invalid:8080/p?q=1 HTTP/1.1");
  // The credentials ride in Proxy-Authorization, not in Authorization.
  EXPECT_NE(std::find(r.headers.begin(), r.headers.end(), "Proxy-Authorization: Basic cHU6cHA="),
            r.headers.end());
}

TEST(WinHttpRequest, SecureUrlTunnelsThroughTheProxy) {
  RecordingServer proxy;
  proxy.respondAndClose("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  const GbkText address = "127.0.0.1:" + std::to_string(proxy.port());
  // No port is given, so the CONNECT names 443.
  const auto out = callWinHttp({.url = "https://origin.invalid/p", .proxy = address});
  EXPECT_EQ(parseRequest(proxy.waitForRequest(0)).requestLine,
            "CONNECT origin.invalid:443 HTTP/1.1");
  // The proxy's 403 is not reported as a response; the call gives the 711 send-failure text
  // instead.
  EXPECT_EQ(out.statusText, winHttpFailureText(711));  // the tunnel was refused
}

TEST(WinHttpRequest, RedirectIsFollowedWithPostTurnedIntoGet) {
  RecordingServer server;
  server.respond(RecordingServer::httpResponse(302, "Found", {"Location: /next"}, "moved"));
  server.respond(ok("arrived"));
  // The POST with a body meets a 302, and the next hop must be a GET with an empty body.
  const auto out = callWinHttp({.url = server.url("/start"), .method = 1, .data = "x=1"});
  EXPECT_EQ(out.result, "arrived");
  EXPECT_EQ(out.statusText, "200 OK");
  // Only the final response is reported, so neither its headers nor Location show the 302.
  EXPECT_EQ(out.location, kUntouched);  // the final response has no Location line
  EXPECT_EQ(out.responseHeaders.find("302"), std::string::npos);
  const RawRequest second = parseRequest(server.waitForRequest(1));
  EXPECT_EQ(second.requestLine, "GET /next HTTP/1.1");
  EXPECT_EQ(second.body, "");
}

TEST(WinHttpRequest, NoRedirectGivesTheRedirectItself) {
  RecordingServer server;
  server.respond(RecordingServer::httpResponse(302, "Found", {"Location: /next"}, "moved"));
  // With noRedirect set, the 302's own body, status text and Location come back, and no second
  // request is made.
  const auto out = callWinHttp({.url = server.url("/start"), .noRedirect = true});
  EXPECT_EQ(out.result, "moved");
  EXPECT_EQ(out.statusText, "302 Found");
  EXPECT_EQ(out.location, "/next");
  EXPECT_EQ(server.requests().size(), 1u);
}

// With `cookies` given WinHTTP keeps the cookies of a redirect for the next hop; without,
// it handles none.
TEST(WinHttpRequest, CookiesOfARedirectTravelOnlyWhenCookiesAreGiven) {
  for (bool given : {true, false}) {
    RecordingServer server;
    server.respond(RecordingServer::httpResponse(
        302, "Found", {"Set-Cookie: hop=1; Path=/", "Location: /next"}, ""));
    server.respond(ok("done"));
    WinHttpCall call{.url = server.url("/start")};
    // A given but empty text is enough to switch cookie handling on.
    if (given) call.cookies = "";
    const auto out = callWinHttp(call);
    EXPECT_EQ(out.result, "done");
    const auto lines = parseRequest(server.waitForRequest(1)).headers;
    // The second hop must carry exactly the cookie set by the 302 when cookies were given, and
    // none otherwise.
    const bool sent = std::find(lines.begin(), lines.end(), "Cookie: hop=1") != lines.end();
    EXPECT_EQ(sent, given);
  }
}

TEST(WinHttpRequest, EveryHandleIsClosed) {
  RecordingServer server;
  server.respond(ok("x"));
  callWinHttp({.url = server.url("/")});
  // The bare LF in the headers gets the call refused before sending, so port 1 is never tried, yet
  // its handles must still be closed.
  callWinHttp({.url = "http://127.0.0.1:1/", .headers = "Bad\nLine"});
  EXPECT_EQ(winHttpOpenHandleCount(), 0);
}

}  // namespace
