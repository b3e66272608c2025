// What winInetRequest puts on the wire and makes of the answers, against a loopback server
// that records the raw request bytes and plays back scripted responses.
#include <random>
#include <string>
#include <vector>

#include "tests/fixtures/child_process.h"
#include "tests/fixtures/recording_server.h"
#include "tests/http/win_inet_call.h"

namespace inet_test {
namespace {

using fixtures::RecordingServer;
using fixtures::Response;

// A 200 with Content-Length from the body and any extra header lines placed before it.
std::string ok(std::string_view body, std::vector<std::string> lines = {}) {
  return RecordingServer::httpResponse(200, "OK", std::move(lines), body);
}

std::string portOf(const RecordingServer& server) { return std::to_string(server.port()); }

// ---- the request ----------------------------------------------------------------------

TEST_F(WinInetTest, TheExampleUrlGoesToHostHPort80AndPathPkvWithTheDefaultBlock) {
  // The server stands in as the proxy, so the host "h" needs no name lookup and the
  // request line shows the whole URL.
  RecordingServer server;
  // The server acts as the proxy, so "h" is never looked up. The request line carries the absolute
  // URL, Host is "h" without :80, and Proxy-Connection: Keep-Alive comes between User-Agent and
  // the block.
  server.respond(ok("done"));
  const std::string proxyAddress = "127.0.0.1:" + portOf(server);
  const Outcome out = call({.url = "http://h/p?k=v", .proxy = proxyAddress});

  EXPECT_EQ(out.text(), "done");
  // The default block is four lines joined by CR LF without a trailing one, and its Referer is the
  // request URL itself.
  EXPECT_EQ(out.headers,
            "Accept: */*\r\nReferer: http://h/p?k=v\r\nAccept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(server.waitForRequest(0),
            "GET http://h/p?k=v HTTP/1.1\r\n"
            "Host: h\r\n"
            "User-Agent: " + kAgent + "\r\n"
            "Proxy-Connection: Keep-Alive\r\n"
            "Accept: */*\r\n"
            "Referer: http://h/p?k=v\r\n"
            "Accept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "\r\n");
}

TEST_F(WinInetTest, AUrlAloneIsTheWholeRequestOnTheWire) {
  RecordingServer server;
  server.respond(ok("{\"code\":0}", {"Content-Type: application/json"}));
  const std::string url = server.url("/jsts/ebit/start?k=a%2Bb");
  // With no proxy, the request line holds only the path and query, and Host carries the
  // non-default port.
  const Outcome out = call({.url = url});

  EXPECT_EQ(out.text(), "{\"code\":0}");
  EXPECT_EQ(out.headers, defaultBlock(url));
  EXPECT_EQ(out.responseHeaders,
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n");
  EXPECT_EQ(out.newCookies, "");
  // Without given cookies, the cookies field is left untouched, while newCookies is set to ""
  // because the answer set none.
  EXPECT_EQ(out.cookies, kUntouched);
  EXPECT_EQ(server.waitForRequest(0),
            "GET /jsts/ebit/start?k=a%2Bb HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + portOf(server) + "\r\n"
            "User-Agent: " + kAgent + "\r\n" +
            defaultBlock(url) + "\r\n"
            "\r\n");
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(WinInetTest, TheRequestGoesToTheUrlsHostPortAndPath) {
  struct Case {
    GbkText url;
    std::string target;  // as a proxy sees it
    std::string host;
  };
  // The scheme and host are lowercased while the path keeps its case ("/P"). An empty path becomes
  // "/", a non-default port shows in Host, the fragment is dropped, spaces and high bytes are
  // percent-encoded in both path and query, and a URL without a scheme is taken as http.
  const Case cases[] = {
      {"http://h/p?k=v", "http://h/p?k=v", "h"},
      {"http://p", "http://p/", "p"},
      {"HTTP://A.B:81/P", "http://a.b:81/P", "a.b:81"},
      {"http://a.b/x/y?z=1#top", "http://a.b/x/y?z=1", "a.b"},
      {"http://a.b/\xD6\xD0 \xCE\xC4?q=\xD6\xD0", "http://a.b/%D6%D0%20%CE%C4?q=%D6%D0", "a.b"},
      {"a.b/c", "http://a.b/c", "a.b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingServer proxy;
    call({.url = c.url, .proxy = "127.0.0.1:" + portOf(proxy)});
    const RawRequest request = parseRequest(proxy.waitForRequest(0));
    EXPECT_EQ(request.requestLine, "GET " + c.target + " HTTP/1.1");
    EXPECT_EQ(linesNamed(request, "Host"), std::vector<std::string>{"Host: " + c.host});
  }
}

// The agent, seen in the CONNECT that an https request makes through a proxy: there the
// platform's User-Agent line is the only one, whatever the block holds.
TEST_F(WinInetTest, TheAgentComesFromTheUserAgentLineOrTheWholeBlock) {
  struct Case {
    GbkText headers;
    std::string agentLine;  // in the CONNECT; empty: none
  };
  // "User-Agent:" in exact case gives its value trimmed at both ends, and the same line with
  // nothing after the colon gives no agent line at all. An empty block gives kAgent.
  const Case cases[] = {
      {"", "User-Agent: " + kAgent},
      {"User-Agent: X", "User-Agent: X"},
      {"User-Agent:   spaced out  ", "User-Agent: spaced out"},
      // Another spelling: the trimmed text after the block's first colon.
      {"user-agent: X", "User-Agent: X"},
      {"X-Id: 7\r\nuser-agent: X", "User-Agent: 7"},
      // The whole-text fallback holds a line break; the agent ends before it.
      {"Accept: text/html\r\nuser-agent: X", "User-Agent: text/html"},
      {"User-Agent:", ""},
      {"X-User-Agent: found", "User-Agent: found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    RecordingServer proxy;
    // The proxy refuses the CONNECT with 403 and closes, so no tunnel is made: only the CONNECT is
    // recorded, and the call ends with an empty body and kNoHeaders.
    proxy.respondAndClose("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    const Outcome out =
        call({.url = "https://h/", .headers = c.headers, .proxy = "127.0.0.1:" + portOf(proxy)});

    const RawRequest connect = parseRequest(proxy.waitForRequest(0));
    EXPECT_EQ(connect.requestLine, "CONNECT h:443 HTTP/1.1");
    const auto agents = linesNamed(connect, "User-Agent");
    if (c.agentLine.empty()) EXPECT_TRUE(agents.empty());
    else EXPECT_EQ(agents, std::vector<std::string>{c.agentLine});
    EXPECT_TRUE(out.body.empty());
    EXPECT_EQ(out.responseHeaders, kNoHeaders);
  }
}

TEST_F(WinInetTest, AUserAgentLineInTheBlockIsTheOnlyOneOnTheWire) {
  struct Case {
    GbkText headers;
    std::vector<std::string> agentLines;
    std::string blockStart;
  };
  // On a direct request, a block line named user-agent in any case goes out as written and is the
  // only agent line. Without such a line the platform adds kAgent. The default lines are appended
  // after the caller's lines, skipping Accept when the block already has it.
  const Case cases[] = {
      {"User-Agent: X", {"User-Agent: X"}, "User-Agent: X\r\nAccept: */*\r\n"},
      {"user-agent: X", {"user-agent: X"}, "user-agent: X\r\nAccept: */*\r\n"},
      {"Accept: text/html\r\nuser-agent: X", {"user-agent: X"},
       "Accept: text/html\r\nuser-agent: X\r\nReferer: "},
      {"X-Any: 1", {"User-Agent: " + kAgent}, "X-Any: 1\r\nAccept: */*\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    RecordingServer server;
    const Outcome out = call({.url = server.url("/"), .headers = c.headers});
    const RawRequest request = parseRequest(server.waitForRequest(0));
    EXPECT_EQ(linesNamed(request, "User-Agent"), c.agentLines);
    EXPECT_TRUE(out.headers.starts_with(c.blockStart)) << out.headers;
  }
}

TEST_F(WinInetTest, DefaultLinesAreAddedUnlessTheBlockNamesThemInExactCase) {
  struct Case {
    GbkText headers;
    std::string block;  // {url} stands for the request URL
    std::size_t acceptLines;
  };
  const std::string tail = "Referer: {url}\r\nAccept-Language: zh-cn\r\n"
                           "Content-Type: application/x-www-form-urlencoded";
  const Case cases[] = {
      {"X-Accept: y", "X-Accept: y\r\n" + tail, 0},
      {"Accept: text/plain", "Accept: text/plain\r\n" + tail, 1},
      {"accept: text/plain", "accept: text/plain\r\nAccept: */*\r\n" + tail, 2},
      {"Referer: http://elsewhere/",
       "Referer: http://elsewhere/\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded",
       1},
      {"Accept-Language: en\r\nContent-Type: text/plain",
       "Accept-Language: en\r\nContent-Type: text/plain\r\nAccept: */*\r\nReferer: {url}", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    RecordingServer server;
    const std::string url = server.url("/x");
    const Outcome out = call({.url = url, .headers = c.headers});
    std::string expected = c.block;
    // Only the first {url} is replaced, and each case holds at most one.
    if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url);
    EXPECT_EQ(out.headers, expected);
    // The block is what went out, line for line, after the platform's own lines.
    const std::string request = server.waitForRequest(0);
    // The block must appear whole and last, directly before the blank line that ends the head.
    EXPECT_NE(request.find("\r\n" + expected + "\r\n\r\n"), std::string::npos) << request;
    EXPECT_EQ(linesNamed(parseRequest(request), "Accept").size(), c.acceptLines);
  }
}

TEST_F(WinInetTest, GivenCookiesMakeOneCookieLineAndAreMergedWithTheAnswer) {
  struct Case {
    GbkText cookies;
    std::string cookieLine;  // empty: none
    GbkText merged;
  };
  // Given cookies go out as one Cookie line after the default block, and a leading "Cookie: " is
  // not doubled. The merged result puts the answer's n=2 first and then the given pairs with
  // spaces around "=" and ":" removed, so "Cookie: a=1" becomes "Cookie:a=1". An empty string adds
  // no line.
  const Case cases[] = {
      {"a=1", "Cookie: a=1", "n=2; a=1"},
      {"Cookie: a=1", "Cookie: a=1", "n=2; Cookie:a=1"},
      {"a=1; b=2", "Cookie: a=1; b=2", "n=2; a=1; b=2"},
      {"", "", "n=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cookies);
    RecordingServer server;
    server.respond(ok("", {"Set-Cookie: n=2; Path=/"}));
    const std::string url = server.url("/c");
    const Outcome out = call({.url = url, .cookies = c.cookies});

    const std::string block = defaultBlock(url);
    EXPECT_EQ(out.headers, c.cookieLine.empty() ? block : block + "\r\n" + c.cookieLine);
    const RawRequest request = parseRequest(server.waitForRequest(0));
    EXPECT_EQ(linesNamed(request, "Cookie"),
              c.cookieLine.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{c.cookieLine});
    EXPECT_EQ(out.newCookies, c.merged);
    EXPECT_EQ(out.cookies, c.merged);
  }
}

TEST_F(WinInetTest, PostAndHeadSendTheirBodyAndGetSendsNone) {
  struct Case {
    const char* name;
    std::optional<int> method;
    std::optional<GbkText> data;
    std::string dataBytes;  // in
    std::string requestLine;
    std::string body;           // on the wire
    std::string lengthLine;     // empty: none
    std::string dataBytesAfter;
  };
  // Method 1 is POST, 2 is HEAD, and 0 or any other value is GET. Non-empty dataBytes win over
  // data ("yz" over "x=1"), and a GBK body is counted in bytes: "q=" plus 2 bytes gives 4. POST
  // always carries a Content-Length, even 0, while HEAD carries one only with a body. GET sends no
  // body and leaves dataBytes as they came ("keep"), while a body that is sent is copied back into
  // dataBytes.
  const Case cases[] = {
      {"post data", 1, "x=1", "", "POST /f HTTP/1.1", "x=1", "Content-Length: 3", "x=1"},
      {"post both", 1, "x=1", "yz", "POST /f HTTP/1.1", "yz", "Content-Length: 2", "yz"},
      {"post nothing", 1, {}, "", "POST /f HTTP/1.1", "", "Content-Length: 0", ""},
      {"post gbk", 1, "q=\xD6\xD0", "", "POST /f HTTP/1.1", "q=\xD6\xD0", "Content-Length: 4",
       "q=\xD6\xD0"},
      {"head data", 2, "x=1", "", "HEAD /f HTTP/1.1", "x=1", "Content-Length: 3", "x=1"},
      {"head nothing", 2, {}, "", "HEAD /f HTTP/1.1", "", "", ""},
      {"get data", 0, "x=1", "keep", "GET /f HTTP/1.1", "", "", "keep"},
      {"method 7", 7, "x=1", "", "GET /f HTTP/1.1", "", "", ""},
      {"method -1", -1, "x=1", "", "GET /f HTTP/1.1", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server;
    server.respond(ok(""));
    const Outcome out = call({.url = server.url("/f"), .method = c.method, .data = c.data,
                              .dataBytes = bytes(c.dataBytes)});
    const RawRequest request = parseRequest(server.waitForRequest(0));
    EXPECT_EQ(request.requestLine, c.requestLine);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(linesNamed(request, "Content-Length"),
              c.lengthLine.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{c.lengthLine});
    EXPECT_EQ(out.dataBytes, bytes(c.dataBytesAfter));
  }
}

// ---- the answer -----------------------------------------------------------------------

TEST_F(WinInetTest, SetCookieLinesInAnyCaseAreSpelledAndCollected) {
  struct Case {
    std::vector<std::string> lines;
    std::string newCookies;
    std::string shownLines;  // as responseHeaders shows them
  };
  // Each Set-Cookie line, in any case, is shown respelled "Set-Cookie", and the text up to its
  // first ";" is collected, joined with "; ". Lines with other names, like X-Set-Cookie-Note, are
  // shown unchanged.
  const Case cases[] = {
      {{"set-cookie: a=1; path=/", "SET-COOKIE: b=2"}, "a=1; b=2",
       "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"},
      {{"Set-Cookie: s=x y; HttpOnly"}, "s=x y", "Set-Cookie: s=x y; HttpOnly\r\n"},
      {{"Set-cookie: bare"}, "bare", "Set-Cookie: bare\r\n"},
      {{"Content-Type: text/plain"}, "", "Content-Type: text/plain\r\n"},
      // Holds "Set-Cookie" and a ";" but no "Set-Cookie:": an empty value.
      {{"X-Set-Cookie-Note: a; b", "Set-Cookie: c=3"}, "; c=3",
       "X-Set-Cookie-Note: a; b\r\nSet-Cookie: c=3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    RecordingServer server;
    server.respond(ok("body", c.lines));
    const Outcome out = call({.url = server.url("/")});
    EXPECT_EQ(out.text(), "body");
    EXPECT_EQ(out.newCookies, c.newCookies);
    EXPECT_EQ(out.responseHeaders,
              "HTTP/1.1 200 OK\r\n" + c.shownLines + "Content-Length: 4\r\n\r\n");
  }
}

TEST_F(WinInetTest, NoRedirectReturnsTheRedirectItself) {
  for (bool noRedirect : {true, false}) {
    SCOPED_TRACE(noRedirect);
    RecordingServer server;
    server.respond(RecordingServer::httpResponse(302, "Found", {"Location: /next"}, "moved"));
    server.respond(ok("final"));
    const std::string url = server.url("/start");
    // With noRedirect the 302 and its own body come back after a single request. Without it the
    // redirect is followed, and the next hop's Referer is still the first URL, because the block
    // is built once.
    const Outcome out = call({.url = url, .noRedirect = noRedirect});

    if (noRedirect) {
      EXPECT_EQ(out.text(), "moved");
      EXPECT_EQ(out.responseHeaders,
                "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 5\r\n\r\n");
      EXPECT_EQ(server.requests().size(), 1u);
    } else {
      EXPECT_EQ(out.text(), "final");
      EXPECT_EQ(out.responseHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
      // The next hop carries the same block.
      const RawRequest next = parseRequest(server.waitForRequest(1));
      EXPECT_EQ(next.requestLine, "GET /next HTTP/1.1");
      EXPECT_EQ(linesNamed(next, "Referer"), std::vector<std::string>{"Referer: " + url});
    }
  }
}

TEST_F(WinInetTest, APostRedirectedBy302BecomesAGetWithoutBody) {
  RecordingServer server;
  server.respond(RecordingServer::httpResponse(302, "Found", {"Location: /done"}, ""));
  server.respond(ok("after"));
  // After a 302 the POST is repeated as a GET of the Location with no body.
  const Outcome out = call({.url = server.url("/form"), .method = 1, .data = "x=1"});
  EXPECT_EQ(out.text(), "after");
  const RawRequest second = parseRequest(server.waitForRequest(1));
  EXPECT_EQ(second.requestLine, "GET /done HTTP/1.1");
  EXPECT_EQ(second.body, "");
}

TEST_F(WinInetTest, CookiesAndCredentialsOfTheCallerDoNotFollowARedirectToAnotherOrigin) {
  struct Case {
    const char* name;
    std::optional<GbkText> cookies;
    GbkText headers;
  };
  // The first case gives cookies separately, and the second puts a Cookie line in the block with
  // the store in use; in both, the first request carries the cookie and the Authorization line.
  const Case cases[] = {
      {"cookies given", "sid=secret", "Authorization: Basic dTpw\r\nX-Kept: 1"},
      {"cookie line, store on", {}, "Cookie: sid=secret\r\nAuthorization: Basic dTpw\r\nX-Kept: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer elsewhere;
    elsewhere.respond(ok("there"));
    RecordingServer server;
    server.respond(RecordingServer::httpResponse(302, "Found",
                                                 {"Location: " + elsewhere.url("/land")}, ""));
    // The Location points to another port, so it is another origin there: Cookie and Authorization
    // are dropped, while other block lines like X-Kept go with the next hop.
    const Outcome out = call({.url = server.url("/"), .cookies = c.cookies, .headers = c.headers});
    EXPECT_EQ(out.text(), "there");
    const RawRequest first = parseRequest(server.waitForRequest(0));
    EXPECT_EQ(linesNamed(first, "Cookie"), std::vector<std::string>{"Cookie: sid=secret"});
    EXPECT_EQ(linesNamed(first, "Authorization").size(), 1u);
    const RawRequest landed = parseRequest(elsewhere.waitForRequest(0));
    EXPECT_TRUE(linesNamed(landed, "Cookie").empty());
    EXPECT_TRUE(linesNamed(landed, "Authorization").empty());
    EXPECT_EQ(linesNamed(landed, "X-Kept"), std::vector<std::string>{"X-Kept: 1"});
  }
}

TEST_F(WinInetTest, BodiesArriveByteExactWhateverTheirSize) {
  // The fixed seed makes the 5 MiB + 333 random bytes, zero bytes included, the same on every run.
  std::mt19937 random(7);
  std::string large(5 * 1024 * 1024 + 333, '\0');
  for (char& c : large) c = char(random());  // zero bytes included
  for (const std::string& body : {large, std::string(1024, 'k'), std::string("x"), std::string()}) {
    SCOPED_TRACE(body.size());
    RecordingServer server;
    server.respond(ok(body, {"Content-Type: application/octet-stream"}));
    const Outcome out = call({.url = server.url("/blob")});
    EXPECT_EQ(out.body.size(), body.size());
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print megabytes of body.
    EXPECT_TRUE(out.text() == body);
    EXPECT_TRUE(out.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
  }
}

TEST_F(WinInetTest, AChunkedBodyThatTricklesInArrivesWhole) {
  RecordingServer server;
  // The 5-byte "hello" chunk is split across two sends with a pause between them, so the chunk
  // parser must wait for the rest of the chunk's data.
  server.respondWith(Response()
                         .send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel")
                         .pause(std::chrono::milliseconds(5))
                         .send("lo\r\n6\r\n world\r\n0\r\n\r\n"));
  const Outcome out = call({.url = server.url("/")});
  EXPECT_EQ(out.text(), "hello world");
}

// ---- failures -------------------------------------------------------------------------

TEST_F(WinInetTest, AnUnreachableHostGivesNothingButTheBlockAndTheSpaces) {
  const std::string url = "http://127.0.0.1:" + std::to_string(fixtures::freeLoopbackPort()) + "/";
  // Nothing listens on the free port. The POST data is still reported in dataBytes, and the block
  // is the full default block.
  const Outcome bare = call({.url = url, .method = 1, .data = "x=1"});
  EXPECT_TRUE(bare.body.empty());
  EXPECT_EQ(bare.responseHeaders, kNoHeaders);
  EXPECT_EQ(bare.newCookies, "");
  EXPECT_EQ(bare.headers, defaultBlock(url));
  EXPECT_EQ(bare.dataBytes, bytes("x=1"));

  // Given cookies come back with their spacing removed ("a = 1" becomes "a=1") in both fields,
  // even though no answer arrived.
  const Outcome withCookies = call({.url = url, .cookies = "a = 1; b=2"});
  EXPECT_TRUE(withCookies.body.empty());
  EXPECT_EQ(withCookies.newCookies, "a=1; b=2");
  EXPECT_EQ(withCookies.cookies, "a=1; b=2");
}

TEST_F(WinInetTest, AUrlThatCannotBeOpenedWritesNothing) {
  // A host that is no host name; a port beyond the port range.
  for (const GbkText& url :
       {GbkText("http://a b/"), GbkText("http://a.b?x=1"), GbkText("http://h:70000/")}) {
    SCOPED_TRACE(url);
    // When the URL cannot be opened, the block stays exactly as given with no defaults appended,
    // responseHeaders and newCookies stay kUntouched, and dataBytes stay empty.
    const Outcome out = call({.url = url, .method = 1, .data = "x", .headers = "A: b"});
    EXPECT_TRUE(out.body.empty());
    EXPECT_EQ(out.headers, "A: b");
    EXPECT_EQ(out.responseHeaders, kUntouched);
    EXPECT_EQ(out.newCookies, kUntouched);
    EXPECT_TRUE(out.dataBytes.empty());
  }
}

TEST_F(WinInetTest, HeadersThatDoNotFitTheBufferLeaveTheSpaces) {
  // The padding line makes the whole header text exactly `size` bytes; the buffer holds
  // 4999 bytes and the terminating zero.
  auto headOf = [](std::size_t size) {
    const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: big=1\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    // The fixed text is 66 bytes (62 before the padding and 4 after), so a size of 4999 gives 4933
    // 'p' bytes.
    return start + std::string(size - start.size() - end.size(), 'p') + end;
  };
  for (std::size_t size : {4998u, 4999u, 5000u, 9000u}) {
    SCOPED_TRACE(size);
    RecordingServer server;
    server.respond(headOf(size) + "ok");
    const Outcome out = call({.url = server.url("/"), .cookies = "a=1"});
    EXPECT_EQ(out.text(), "ok");
    // Sizes 4998 and 4999 fit, so the head and big=1 come back. At 5000 and above, the body is
    // still read, but no headers come back and no Set-Cookie value is collected, leaving only the
    // given a=1.
    EXPECT_EQ(out.responseHeaders, size <= 4999 ? headOf(size) : kNoHeaders);
    EXPECT_EQ(out.newCookies, size <= 4999 ? "big=1; a=1" : "a=1");
  }
}

TEST_F(WinInetTest, AStalledServerEndsTheCallAtTheDataTimeOut) {
  // The connect time-out is 30 s and the data time-out is 300 ms, so any stall here can end only
  // at the data time-out.
  setWinInetTestTimeouts(std::chrono::seconds(30), std::chrono::milliseconds(300));
  struct Case {
    const char* name;
    Response response;
    std::string body;
    bool headers;
  };
  // The server either sends nothing, accepts and never reads the request, or stops after 4 of the
  // 10 body bytes. In the last case, the call keeps "half" and the headers.
  const Case cases[] = {
      {"no answer", Response().stall(), "", false},
      {"request never read", Response().onAccept().stall(), "", false},
      {"body stops", Response().send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf").stall(),
       "half", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server;
    server.respondWith(c.response);
    const Outcome out = call({.url = server.url("/")});
    EXPECT_EQ(out.text(), c.body);
    if (c.headers)
      EXPECT_EQ(out.responseHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    else
      EXPECT_EQ(out.responseHeaders, kNoHeaders);
  }
}

TEST_F(WinInetTest, AStalledTlsHandshakeEndsAtTheConnectTimeOut) {
  // Here only the connect time-out is short. The server accepts the connection and then says
  // nothing, so it is the TLS handshake that must end at 300 ms.
  setWinInetTestTimeouts(std::chrono::milliseconds(300), std::chrono::seconds(30));
  RecordingServer server;
  server.respondWith(Response().onAccept().stall());
  const Outcome out = call({.url = "https://127.0.0.1:" + portOf(server) + "/"});
  EXPECT_TRUE(out.body.empty());
  EXPECT_EQ(out.responseHeaders, kNoHeaders);
  // The TCP connection was made, so the call did end in the handshake and not before it.
  EXPECT_TRUE(server.waitForConnections(1));
}

TEST_F(WinInetTest, ABodyThatBreaksOffGivesWhatArrived) {
  RecordingServer server;
  // The connection closes after 4 of the 10 promised bytes, yet the partial body and the
  // Set-Cookie value are kept.
  server.respondAndClose("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nSet-Cookie: a=1\r\n\r\nhalf");
  const Outcome out = call({.url = server.url("/")});
  EXPECT_EQ(out.text(), "half");
  EXPECT_EQ(out.newCookies, "a=1");
}

TEST_F(WinInetTest, ARedirectLoopEnds) {
  RecordingServer server;
  // The one scripted answer redirects /loop to itself. After 10 redirects, the call gives up with
  // no body and kNoHeaders, unlike noRedirect, which returns the 302 itself.
  server.respond(RecordingServer::httpResponse(302, "Found", {"Location: /loop"}, "again"));
  const Outcome out = call({.url = server.url("/loop")});
  EXPECT_TRUE(out.body.empty());
  EXPECT_EQ(out.responseHeaders, kNoHeaders);
  EXPECT_EQ(server.requests().size(), 11u);  // the request and 10 redirects
}

TEST_F(WinInetTest, ABlockLineThePlatformCannotCarryIsRefusedAndNothingGoesOut) {
  // A bare LF or CR inside a line, a control byte, a line without a colon, a line starting with a
  // space, Content-Length or Transfer-Encoding in any case, and Host each make the call refuse
  // before connecting.
  for (const GbkText& headers :
       {GbkText("A: b\nEvil: c"), GbkText("A: b\rEvil: c"), GbkText("A: \x01"),
        GbkText("No colon here"), GbkText(" Folded: x"), GbkText("Content-Length: 99"),
        GbkText("transfer-encoding: chunked"), GbkText("Host: bank.example")}) {
    SCOPED_TRACE(headers);
    RecordingServer server;
    const Outcome out = call({.url = server.url("/"), .method = 1, .data = "x", .headers = headers});
    EXPECT_TRUE(out.body.empty());
    EXPECT_EQ(out.responseHeaders, kNoHeaders);
    // Only the start of the returned block is checked, because default lines may have been
    // appended after the caller's text.
    EXPECT_EQ(out.headers.substr(0, headers.size()), headers);
    EXPECT_EQ(server.connectionCount(), 0u);
  }
}

}  // namespace
}  // namespace inet_test
