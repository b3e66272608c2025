// The process cookie store behind winInetRequest: shared by every call that does not
// bring cookies of its own, across threads, under the usual cookie rules.
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/recording_server.h"
#include "tests/http/win_inet_call.h"

namespace inet_test {
namespace {

using fixtures::RecordingServer;

// A 200 with one Set-Cookie line and an empty body; each respond() queues one answer, used in
// request order.
std::string setting(std::string cookie) {
  return RecordingServer::httpResponse(200, "OK", {"Set-Cookie: " + std::move(cookie)}, "");
}
std::string plainOk() { return RecordingServer::httpResponse(200, "OK", {}, ""); }

// The Cookie lines of request number `index`.
std::vector<std::string> cookieLines(RecordingServer& server, std::size_t index) {
  // Waits for the request at that position in arrival order on this server, then returns only its
  // Cookie lines.
  return linesNamed(parseRequest(server.waitForRequest(index)), "Cookie");
}

using Lines = std::vector<std::string>;

// A separate fixture name for these tests; it adds nothing to WinInetTest.
class WinInetCookieStore : public WinInetTest {};

TEST_F(WinInetCookieStore, ACookieIsSentByTheNextCallFromAnotherThreadToTheSameHostOnly) {
  RecordingServer server;
  server.respond(setting("sid=abc; Path=/"));
  server.respond(plainOk());
  // Each thread is joined before the next one starts, so the calls run in order even though they
  // run on different threads; the second call still sends what the first one stored.
  std::thread([&] { call({.url = server.url("/login")}); }).join();
  std::thread([&] { call({.url = server.url("/next")}); }).join();
  EXPECT_EQ(cookieLines(server, 0), Lines{});
  EXPECT_EQ(cookieLines(server, 1), Lines{"Cookie: sid=abc"});

  // The same server under another host name is another host.
  const std::string byName = "http://localhost:" + std::to_string(server.port()) + "/next";
  std::thread([&] { call({.url = byName}); }).join();
  EXPECT_EQ(cookieLines(server, 2), Lines{});
}

TEST_F(WinInetCookieStore, PathsAndExpiryDecideWhatIsSent) {
  RecordingServer server;
  server.respond(setting("p=1; Path=/shop"));
  server.respond(setting("gone=1"));
  server.respond(plainOk());  // /shop/cart
  server.respond(plainOk());  // /other
  server.respond(setting("gone=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"));
  server.respond(setting("never=1; Max-Age=0"));
  server.respond(plainOk());
  // Answers pair with paths in order. /shop stores p under Path=/shop and / stores gone under /.
  // Then /shop/cart sends both, with the longer path first, and /other sends only gone. After that
  // the past Expires date removes gone, and Max-Age=0 keeps never out, so /shop/ at index 6 sends
  // only p.
  for (const char* path : {"/shop", "/", "/shop/cart", "/other", "/", "/", "/shop/"})
    call({.url = server.url(path)});

  EXPECT_EQ(cookieLines(server, 2), Lines{"Cookie: p=1; gone=1"});
  EXPECT_EQ(cookieLines(server, 3), Lines{"Cookie: gone=1"});
  // After the expired copy replaced it, and a cookie that expires on arrival.
  EXPECT_EQ(cookieLines(server, 6), Lines{"Cookie: p=1"});
}

TEST_F(WinInetCookieStore, ACallWithCookiesGivenNeitherSendsNorRecordsStoreCookies) {
  RecordingServer server;
  server.respond(setting("store=1"));
  server.respond(setting("given=2"));
  server.respond(plainOk());
  call({.url = server.url("/")});

  // Given cookies replace the store for this call: only mine=3 is sent, and the answer's given=2
  // is merged into newCookies ahead of the given pairs without being recorded.
  const Outcome given = call({.url = server.url("/"), .cookies = "mine=3"});
  EXPECT_EQ(cookieLines(server, 1), Lines{"Cookie: mine=3"});
  EXPECT_EQ(given.newCookies, "given=2; mine=3");

  // The third request shows that store=1 survived the call with given cookies and that given=2
  // never entered the store.
  call({.url = server.url("/")});
  EXPECT_EQ(cookieLines(server, 2), Lines{"Cookie: store=1"});
}

TEST_F(WinInetCookieStore, ACookieLineInTheBlockJoinsTheStoresOnOneLine) {
  RecordingServer server;
  server.respond(setting("store=1"));
  server.respond(plainOk());
  call({.url = server.url("/")});
  // The block's own Cookie line comes after the store's pairs on a single wire line, while the
  // returned block keeps the caller's line first, ahead of the default lines.
  const Outcome out = call({.url = server.url("/"), .headers = "Cookie: mine=2"});
  EXPECT_EQ(cookieLines(server, 1), Lines{"Cookie: store=1; mine=2"});
  EXPECT_TRUE(out.headers.starts_with("Cookie: mine=2\r\nAccept: */*\r\n")) << out.headers;
}

TEST_F(WinInetCookieStore, ACookieSetByARedirectGoesWithTheNextHop) {
  RecordingServer server;
  server.respond(RecordingServer::httpResponse(302, "Found",
                                               {"Set-Cookie: hop=1", "Location: /landing"}, ""));
  server.respond(plainOk());
  // The store is updated from the 302 before the Location is followed, so the second request
  // already carries hop=1.
  call({.url = server.url("/")});
  EXPECT_EQ(cookieLines(server, 1), Lines{"Cookie: hop=1"});
}

// Short enough for ThreadSanitizer: calls on several threads at once set and send
// cookies through the one store.
TEST_F(WinInetCookieStore, CallsOnManyThreadsShareOneStore) {
  constexpr int kThreads = 4, kCallsEach = 5;
  RecordingServer server;
  // 20 answers, each setting its own cN=N. Which call gets which answer depends on thread timing,
  // so each call checks only the "c" prefix.
  for (int i = 0; i < kThreads * kCallsEach; ++i)
    server.respond(setting("c" + std::to_string(i) + "=" + std::to_string(i)));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int n = 0; n < kCallsEach; ++n) {
        const Outcome out = call({.url = server.url("/")});
        EXPECT_TRUE(out.newCookies.starts_with("c")) << out.newCookies;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  call({.url = server.url("/")});
  // The request after all threads have joined is request 20 (0-based), and its single Cookie line
  // must hold all 20 pairs.
  const Lines lines = cookieLines(server, kThreads * kCallsEach);
  ASSERT_EQ(lines.size(), 1u);
  std::set<std::string> sent;
  std::string pairs = lines[0].substr(std::string("Cookie: ").size());
  // Splits on "; ". After the last pair, end is pairs.size() and start jumps 2 past it, which ends
  // the loop. The pairs are compared as sets, so their order does not matter.
  for (std::size_t start = 0; start <= pairs.size();) {
    std::size_t end = pairs.find("; ", start);
    if (end == std::string::npos) end = pairs.size();
    sent.insert(pairs.substr(start, end - start));
    start = end + 2;
  }
  std::set<std::string> expected;
  for (int i = 0; i < kThreads * kCallsEach; ++i)
    expected.insert("c" + std::to_string(i) + "=" + std::to_string(i));
  EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace inet_test
