// Both request routines against peers and callers that try to break them: a body without
// end, a peer that drips bytes for minutes, a host that never answers, control bytes in
// the caller's texts, and a redirect that would carry the caller's credentials elsewhere.
// Each test asserts what the call must not do (keep everything, never end, put a line of
// its own on the wire, leak a secret); none measures time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/body_buffer.h"
#include "http/http_texts.h"
#include "platform/winhttp/win_http.h"
#include "platform/wininet/win_inet.h"
#include "tests/fixtures/recording_server.h"
#include "tests/fixtures/silent_port.h"
#include "tests/http/raw_request.h"
#include "tests/http/win_http_call.h"
#include "tests/http/win_inet_call.h"

namespace {

using namespace std::chrono_literals;
using fixtures::RecordingServer;
using fixtures::Response;
using inet_test::kNoHeaders;
using inet_test::linesNamed;

constexpr std::size_t kPiece = 64 * 1024;

// A 200 response whose body ends only when the client goes.
Response endlessBody() {
  return Response().send("HTTP/1.1 200 OK\r\n\r\n").repeat(std::string(kPiece, 'x'), 0ms);
}

// A response of exactly `size` body bytes (a multiple of kPiece, plus `extra`).
Response bodyOf(std::size_t pieces, std::size_t extra) {
  const std::size_t size = pieces * kPiece + extra;
  return Response()
      .send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")
      .repeat(std::string(kPiece, 'x'), 0ms, pieces)
      .send(std::string(extra, 'x'));
}

// A failure of winHttpRequest from 700 to 713 that ends the call: its message and
// nothing else written, an empty result, no handle left open.
void expectWinHttpFailure(const WinHttpOutcome& out, int number) {
  EXPECT_EQ(out.statusText, winHttpFailureText(number));
  EXPECT_EQ(out.result, "");
  EXPECT_EQ(out.responseHeaders, kUntouched);
  EXPECT_EQ(out.newCookies, kUntouched);
  EXPECT_EQ(out.bodyBytes, ByteArray(kUntouched.begin(), kUntouched.end()));
  EXPECT_EQ(winHttpOpenHandleCount(), 0);
}

// What winInetRequest leaves when the request is not answered: no body, the 5000 spaces
// of an unread header query, no new cookies (with `cookies` given, theirs merged with
// none).
void expectWinInetFailure(const inet_test::Outcome& out, bool cookiesGiven = false) {
  EXPECT_TRUE(out.body.empty());
  EXPECT_EQ(out.responseHeaders, kNoHeaders);
  EXPECT_EQ(out.newCookies, cookiesGiven ? out.cookies : GbkText());
}

class HostilePeer : public inet_test::WinInetTest {};

// --- memory: the body one call keeps -------------------------------------------------

TEST_F(HostilePeer, AnEndlessBodyFailsTheCallOnceItPassesTheLimit) {
  RecordingServer server;
  server.respondWith(endlessBody());
  expectWinHttpFailure(callWinHttp({.url = server.url("/"), .cookies = "c=1"}), 713);

  RecordingServer service;
  service.respondWith(endlessBody());
  expectWinInetFailure(inet_test::call({.url = service.url("/"), .cookies = "c=1"}), true);
}

TEST_F(HostilePeer, ABodyOfTheLimitArrivesWholeAndOneByteMoreFails) {
  const std::size_t pieces = kMaxBodyBytes / kPiece;
  {
    RecordingServer server;
    server.respondWith(bodyOf(pieces, 0));
    const auto out = callWinHttp({.url = server.url("/")});
    EXPECT_EQ(out.result.size(), kMaxBodyBytes);
    EXPECT_EQ(out.statusText, "200 OK");
    server.respondWith(bodyOf(pieces, 1));
    expectWinHttpFailure(callWinHttp({.url = server.url("/")}), 713);
  }
  RecordingServer service;
  service.respondWith(bodyOf(pieces, 0));
  EXPECT_EQ(inet_test::call({.url = service.url("/")}).body.size(), kMaxBodyBytes);
  service.respondWith(bodyOf(pieces, 1));
  expectWinInetFailure(inet_test::call({.url = service.url("/")}));
}

// --- time: the whole call ends, whatever the peer sends -----------------------------

// Every drip here would go on for ten minutes; the calls must end long before.
struct Drip {
  const char* what;
  Response response;
};

std::vector<Drip> drips() {
  return {
      {"header lines", Response().send("HTTP/1.1 200 OK\r\n").repeat("X-Drip: 1\r\n", 100ms, 6000)},
      {"body bytes", Response()
                         .send("HTTP/1.1 200 OK\r\nContent-Length: 6000\r\n\r\n")
                         .repeat("x", 100ms, 6000)},
  };
}

TEST_F(HostilePeer, ADripEndsWithinTheCallsBound) {
  for (Drip& drip : drips()) {
    SCOPED_TRACE(drip.what);
    RecordingServer server;
    server.respondWith(drip.response);
    // Each wait is shorter than the time-out: only the bound of the whole call ends it.
    const auto out = callWinHttp({.url = server.url("/"), .timeoutSeconds = 1});
    EXPECT_LT(out.result.size(), 6000u);
    EXPECT_EQ(winHttpOpenHandleCount(), 0);

    setWinInetTestTimeouts(1000ms, 1000ms);
    RecordingServer service;
    service.respondWith(drip.response);
    EXPECT_LT(inet_test::call({.url = service.url("/")}).body.size(), 6000u);
  }
}

// Only the connect time-out can end these: the others are ten minutes.
TEST(HostilePeerCalls, AConnectionToAnAddressThatNeverAnswersEndsByTheConnectTimeOut) {
  fixtures::SilentPort silent;
  RecordingServer mute;  // accepts, then says nothing: the TLS handshake never ends
  mute.respondWith(Response().onAccept().stall());
  const struct {
    const char* what;
    int port;
    bool secure;
  } cases[] = {{"TCP connect", silent.port(), false}, {"TLS handshake", mute.port(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection = WinHttpConnect(session, u"127.0.0.1", INTERNET_PORT(c.port), 0);
    HINTERNET request = WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr,
                                           c.secure ? WINHTTP_FLAG_SECURE : 0);
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(WinHttpSetTimeouts(request, 600000, 1000, 600000, 600000));
    EXPECT_FALSE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_TIMEOUT);
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
  }
}

TEST_F(HostilePeer, AWinInetConnectionThatNeverComesUpEndsByTheConnectTimeOut) {
  fixtures::SilentPort silent;
  setWinInetTestTimeouts(1000ms, 600000ms);
  expectWinInetFailure(inet_test::call({.url = silent.url()}));
}

// --- injection: nothing malformed reaches the wire ------------------------------------

TEST_F(HostilePeer, WinHttpRefusesControlBytesInTheCallersTexts) {
  RecordingServer server;
  const struct {
    const char* what;
    WinHttpCall call;
  } cases[] = {
      {"CR LF in cookies", {.cookies = "a=1\r\nX-Injected: 1"}},
      {"zero byte in cookies", {.cookies = std::string("a=1\0b=2", 7)}},
      {"LF in cookies", {.cookies = "a=1\nX-Injected: 1"}},
      {"zero byte in headers", {.headers = std::string("X-A: 1\0X-B: 2", 13)}},
      {"zero byte ending headers", {.headers = std::string("X-A: 1\0", 7)}},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    c.call.url = server.url("/");
    expectWinHttpFailure(callWinHttp(c.call), 710);
  }
  EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(HostilePeer, WinInetSendsNothingForControlBytesInTheCallersTexts) {
  RecordingServer server;
  const std::string url = server.url("/p?k=v");
  const struct {
    const char* what;
    inet_test::Call call;
  } cases[] = {
      {"CR LF in cookies", {.url = url, .cookies = "a=1\r\nX-Injected: 1"}},
      {"zero byte in cookies", {.url = url, .cookies = std::string("a=1\0b", 5)}},
      {"CR LF in the URL, which the Referer line carries", {.url = url + "\r\nX-Injected: 1"}},
      {"zero byte in headers", {.url = url, .headers = std::string("X-A: 1\0X-B: 2", 13)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectWinInetFailure(inet_test::call(c.call), c.call.cookies.has_value());
  }
  EXPECT_EQ(server.connectionCount(), 0u);
}

// --- secrets: the caller's credentials stay with the caller's origin ------------------

const char kSecretLines[] =
    "Cookie: c=1\r\nAuthorization: Basic dTpw\r\nProxy-Authorization: Basic cDpx\r\nX-Plain: 1";

void expectSecrets(const RawRequest& r, bool present) {
  for (const char* name : {"Cookie", "Authorization", "Proxy-Authorization"})
    EXPECT_EQ(linesNamed(r, name).empty(), !present) << name;
  EXPECT_EQ(linesNamed(r, "X-Plain").size(), 1u);
}

TEST_F(HostilePeer, ARedirectToAnotherOriginLeavesTheCallersCredentialsBehind) {
  enum class Routine { winHttp, winInetOwnCookies, winInetCookieStore };
  for (const Routine routine :
       {Routine::winHttp, Routine::winInetOwnCookies, Routine::winInetCookieStore}) {
    for (const bool sameOrigin : {true, false}) {
      SCOPED_TRACE(std::string(sameOrigin ? "same origin, " : "another origin, ") +
                   std::to_string(int(routine)));
      RecordingServer first, elsewhere;
      RecordingServer& target = sameOrigin ? first : elsewhere;
      first.respondWith(Response().send(RecordingServer::httpResponse(
          302, "Found", {"Location: " + target.url("/there")}, "")));
      target.respondWith(Response().send(RecordingServer::httpResponse(200, "OK", {}, "ok")));

      std::string body;
      if (routine == Routine::winHttp) {
        body = callWinHttp({.url = first.url("/"), .headers = kSecretLines}).result;
      } else {
        const std::optional<GbkText> cookies =
            routine == Routine::winInetOwnCookies ? std::optional<GbkText>("") : std::nullopt;
        body = inet_test::call({.url = first.url("/"), .cookies = cookies, .headers = kSecretLines})
                   .text();
      }
      EXPECT_EQ(body, "ok");
      expectSecrets(parseRequest(first.waitForRequest(0)), true);
      expectSecrets(parseRequest(target.waitForRequest(sameOrigin ? 1 : 0)), sameOrigin);
    }
  }
}

// A Cookie line built from WinHTTP's `cookies` text stays behind too.
TEST_F(HostilePeer, WinHttpCookiesTextStaysWithItsOrigin) {
  RecordingServer first, elsewhere;
  first.respondWith(Response().send(RecordingServer::httpResponse(
      302, "Found", {"Location: " + elsewhere.url("/there")}, "")));
  elsewhere.respondWith(Response().send(RecordingServer::httpResponse(200, "OK", {}, "ok")));
  const auto out = callWinHttp({.url = first.url("/"), .cookies = "secret=1"});
  EXPECT_EQ(out.result, "ok");
  EXPECT_EQ(linesNamed(parseRequest(first.waitForRequest(0)), "Cookie").size(), 1u);
  EXPECT_TRUE(linesNamed(parseRequest(elsewhere.waitForRequest(0)), "Cookie").empty());
}

}  // namespace
