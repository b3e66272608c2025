// The WinHTTP stand-in call by call: URL parts, handles, header lines, raw headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/winhttp/win_http.h"
#include "tests/fixtures/recording_server.h"

namespace {

using fixtures::RecordingServer;
using fixtures::Response;

// Widens each byte unchanged to a char16_t, so only ASCII input gives the matching UTF-16 text.
std::u16string wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct Cracked {
  bool ok = false;
  int scheme = 0;
  int port = 0;
  std::u16string host, path, extra;
};

// Every length is set nonzero while every pointer stays null, and the parts come back as pointers
// into url with lengths; the checks below confirm the host lies within url.
Cracked crack(const std::u16string& url) {
  URL_COMPONENTS c{};
  c.dwStructSize = 60;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = 0xFFFFFFFF;
  Cracked r;
  r.ok = WinHttpCrackUrl(url.c_str(), std::uint32_t(url.size()), 0, &c);
  if (!r.ok) return r;
  // The parts point into the caller's text.
  EXPECT_GE(c.lpszHostName, url.data());
  EXPECT_LE(c.lpszHostName + c.dwHostNameLength, url.data() + url.size());
  r.scheme = c.nScheme;
  r.port = c.nPort;
  r.host.assign(c.lpszHostName, c.dwHostNameLength);
  r.path.assign(c.lpszUrlPath, c.dwUrlPathLength);
  r.extra.assign(c.lpszExtraInfo, c.dwExtraInfoLength);
  return r;
}

// Scheme 1 is http and 2 is https, as the table shows; a missing or empty port gives 80 or 443,
// user info is dropped from the host, and query and fragment stay together in the extra part.
TEST(WinHttpCalls, CrackUrl) {
  struct Case {
    const char* url;
    int scheme, port;
    const char *host, *path, *extra;
  };
  const Case cases[] = {
      {"http://h/p?k=v#f", 1, 80, "h", "/p", "?k=v#f"},
      {"HTTPS://Host.Example:8443", 2, 8443, "Host.Example", "", ""},
      {"https://u:pw@h/", 2, 443, "h", "/", ""},
      {"http://h?q", 1, 80, "h", "", "?q"},
      {"http://[::1]:81/x", 1, 81, "[::1]", "/x", ""},
      {"http://h:/a/b/", 1, 80, "h", "/a/b/", ""},
  };
  for (const Case& c : cases) {
    const Cracked r = crack(wide(c.url));
    ASSERT_TRUE(r.ok) << c.url;
    EXPECT_EQ(r.scheme, c.scheme) << c.url;
    EXPECT_EQ(r.port, c.port) << c.url;
    EXPECT_EQ(r.host, wide(c.host)) << c.url;
    EXPECT_EQ(r.path, wide(c.path)) << c.url;
    EXPECT_EQ(r.extra, wide(c.extra)) << c.url;
  }
  // Refused: an empty text, no scheme, schemes other than http and https, an empty host, port 0, a
  // port above 65535 and a port with a non-digit.
  for (const char* bad : {"", "h/p", "mailto:x@y", "ftp://h/", "http:///p", "http://h:0/",
                          "http://h:65536/", "http://h:1a/"})
    EXPECT_FALSE(crack(wide(bad)).ok) << bad;
}

TEST(WinHttpCalls, HandlesOfTheWrongKindOrClosedAreRefused) {
  HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  // A session handle is the wrong kind for opening a request, and the reason can be read back
  // through WinHttpGetLastError.
  EXPECT_EQ(WinHttpOpenRequest(session, u"GET", u"/", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  HINTERNET connection = WinHttpConnect(session, u"127.0.0.1", 1, 0);
  ASSERT_NE(connection, nullptr);
  // Closing the session first leaves the connection usable.
  EXPECT_TRUE(WinHttpCloseHandle(session));
  // Closing a handle that is already closed fails.
  EXPECT_FALSE(WinHttpCloseHandle(session));
  HINTERNET request = WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr, 0);
  EXPECT_NE(request, nullptr);
  EXPECT_TRUE(WinHttpCloseHandle(request));
  EXPECT_TRUE(WinHttpCloseHandle(connection));
  // The count drops to zero only if each of the three closes really released its handle.
  EXPECT_EQ(winHttpOpenHandleCount(), 0);
  // A named proxy list naming nothing, a verb that is not a token.
  EXPECT_EQ(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, u" ; ", nullptr, 0), nullptr);
  session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  connection = WinHttpConnect(session, u"h", 80, 0);
  // A verb holding a space and CRLF would write its own request line and header, so the request is
  // refused.
  EXPECT_EQ(WinHttpOpenRequest(connection, u"GET /x HTTP/1.1\r\nX:", u"/", nullptr, nullptr,
                               nullptr, 0),
            nullptr);
  // Results are not checked here; these calls only clean up.
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
}

// One request against the recording server, with what the test wants to look at.
class OneRequest {
 public:
  // Opens session, connection and request in that order, each from the one before; no failure is
  // checked, so a null request only shows up in the test's later calls.
  OneRequest(const RecordingServer& server, const char16_t* verb, const char16_t* object) {
    session_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    connection_ = WinHttpConnect(session_, u"127.0.0.1", INTERNET_PORT(server.port()), 0);
    request = WinHttpOpenRequest(connection_, verb, object, nullptr, nullptr, nullptr, 0);
  }
  // Closes in the reverse order of opening.
  ~OneRequest() {
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection_);
    WinHttpCloseHandle(session_);
  }
  // The body size is passed both as this call's length and as the total length; the result is true
  // only if both sending and receiving succeed.
  bool run(const void* body = nullptr, std::uint32_t size = 0) {
    return WinHttpSendRequest(request, nullptr, 0, body, size, size, 0) &&
           WinHttpReceiveResponse(request, nullptr);
  }
  // Walks the sizing protocol. A null buffer fails with ERROR_INSUFFICIENT_BUFFER and sets size in
  // bytes, including the terminating zero. A buffer one char16_t short fails and reports the same
  // size again. The right size succeeds and leaves size counting the bytes without the terminator.
  std::u16string rawHeaders() {
    std::uint32_t size = 0;
    EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr,
                                     &size, nullptr));
    EXPECT_EQ(WinHttpGetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::u16string text(size / 2, u'\0');
    std::uint32_t tooSmall = size - 2;
    EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                                     text.data(), &tooSmall, nullptr));
    EXPECT_EQ(tooSmall, size);
    EXPECT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                                    text.data(), &size, nullptr));
    EXPECT_EQ(text.back(), u'\0');
    text.pop_back();
    EXPECT_EQ(size, text.size() * 2);
    return text;
  }
  std::string body() {
    std::string all;
    std::uint32_t available = 0;
    // Stops when nothing more is available or a read fails; a read may return fewer bytes than
    // were available, so only the bytes actually read are appended.
    while (WinHttpQueryDataAvailable(request, &available) && available > 0) {
      std::string piece(available, '\0');
      std::uint32_t read = 0;
      if (!WinHttpReadData(request, piece.data(), available, &read)) break;
      all.append(piece, 0, read);
    }
    return all;
  }

  // Public so tests can hand the request handle straight to WinHttp calls.
  HINTERNET request = nullptr;

 private:
  HINTERNET session_ = nullptr, connection_ = nullptr;
};

TEST(WinHttpCalls, RawHeadersAreTheFinalResponsesOnlyInCrLfLines) {
  RecordingServer server;
  // An interim 100, a redirect, then the answer with bare-LF line ends and a GBK value.
  server.respond("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 301 Moved\r\nLocation: /b\r\n"
                 "Content-Length: 3\r\n\r\nold");
  // Answers the request that follows the redirect; only this final response's headers may appear,
  // with every line end turned into CRLF and the GBK value turned into UTF-16.
  server.respond("HTTP/1.1 200 OK\nX-Name: \xD6\xD0\xCE\xC4\nContent-Length: 2\n\nok");
  OneRequest one(server, u"GET", u"/a");
  ASSERT_TRUE(one.run());
  EXPECT_EQ(one.rawHeaders(),
            u"HTTP/1.1 200 OK\r\nX-Name: \u4E2D\u6587\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(one.body(), "ok");
}

TEST(WinHttpCalls, HeaderLinesAddAndReplace) {
  RecordingServer server;
  // The object holds a non-ASCII character and a space, so its escaping on the wire can be
  // checked.
  OneRequest one(server, u"GET", u"/\u4E2D x");
  // As in WinHTTP, a length of 0xFFFFFFFF stands for text that ends at its terminating zero.
  EXPECT_TRUE(WinHttpAddRequestHeaders(one.request, u"X-A: 1\r\nX-B: 2", 0xFFFFFFFF,
                                       WINHTTP_ADDREQ_FLAG_ADD));
  // One call's lines all go out; a later call replaces lines of the same name.
  EXPECT_TRUE(WinHttpAddRequestHeaders(one.request, u"x-a: 3\r\nX-C: \u4E2D\r\nX-C: 5", 0xFFFFFFFF,
                                       WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
  // A bare LF inside a value fails the whole call, so X-D is not added either, as the expected
  // request shows.
  EXPECT_FALSE(WinHttpAddRequestHeaders(one.request, u"X-D: 1\r\nX-E: a\nb", 0xFFFFFFFF,
                                        WINHTTP_ADDREQ_FLAG_ADD));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(one.run());
  // The expected text shows that the replaced X-A line goes out after X-B under its new spelling,
  // and that both X-C lines from one call are kept.
  const std::string raw = server.waitForRequest(0);
  // The object goes out escaped as UTF-8; header text in code page 936.
  EXPECT_EQ(raw,
            "GET /%E4%B8%AD%20x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nX-B: 2\r\nx-a: 3\r\nX-C: \xD6\xD0\r\nX-C: 5\r\n\r\n");
  // Nothing can be added once the request went out.
  EXPECT_FALSE(WinHttpAddRequestHeaders(one.request, u"X-F: 1", 0xFFFFFFFF, WINHTTP_ADDREQ_FLAG_ADD));
}

// Before the request is sent, receiving, querying, reading and header lookups all fail; the error
// checked is the one left by the header lookup.
TEST(WinHttpCalls, CallsOutOfOrderAreRefused) {
  RecordingServer server;
  OneRequest one(server, u"GET", u"/");
  std::uint32_t n = 0;
  char buffer[4];
  EXPECT_FALSE(WinHttpReceiveResponse(one.request, nullptr));
  EXPECT_FALSE(WinHttpQueryDataAvailable(one.request, &n));
  EXPECT_FALSE(WinHttpReadData(one.request, buffer, 4, &n));
  EXPECT_FALSE(WinHttpQueryHeaders(one.request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, buffer,
                                   &n, nullptr));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  const std::uint32_t value = 4;
  EXPECT_FALSE(WinHttpSetOption(one.request, WINHTTP_OPTION_DISABLE_FEATURE, &value, 4));
  EXPECT_FALSE(WinHttpSetOption(one.request, 12345, &value, 4));
  EXPECT_FALSE(WinHttpSetTimeouts(one.request, -2, 0, 0, 0));
  EXPECT_FALSE(WinHttpSetCredentials(one.request, WINHTTP_AUTH_TARGET_SERVER, 2, u"u", u"p",
                                     nullptr));
  EXPECT_TRUE(one.run());
  // A request that was already sent cannot be sent again.
  EXPECT_FALSE(WinHttpSendRequest(one.request, nullptr, 0, nullptr, 0, 0, 0));
}

// The server declares nine body bytes, sends three and closes.
TEST(WinHttpCalls, CutBodyFailsTheReadAfterTheBytesThatArrived) {
  RecordingServer server;
  server.respondAndClose("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc");
  OneRequest one(server, u"GET", u"/");
  ASSERT_TRUE(one.run());
  std::uint32_t available = 0, read = 0;
  char buffer[16];
  ASSERT_TRUE(WinHttpQueryDataAvailable(one.request, &available));
  ASSERT_EQ(available, 3u);
  ASSERT_TRUE(WinHttpReadData(one.request, buffer, available, &read));
  EXPECT_EQ(std::string(buffer, read), "abc");
  ASSERT_TRUE(WinHttpQueryDataAvailable(one.request, &available));
  // After the cut, at least one byte is still reported as available, so the caller goes on to
  // read, and the failure surfaces on that read as a connection error.
  EXPECT_GE(available, 1u);
  EXPECT_FALSE(WinHttpReadData(one.request, buffer, available, &read));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_CONNECTION_ERROR);
}

}  // namespace
