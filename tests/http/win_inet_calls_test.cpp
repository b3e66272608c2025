// The WinInet stand-in's calls on their own: what they accept, what they write on the
// wire, and how the caller's buffers are treated.
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/recording_server.h"
#include "tests/http/win_inet_call.h"

namespace inet_test {
namespace {

using fixtures::RecordingServer;

// One request's handles, closed most recent first.
struct Handles {
  // The destructor skips null fields, so a set that open() stopped early is still released, and a
  // handle the test already closed by hand must be set back to null first.
  HINTERNET internet = nullptr, connection = nullptr, request = nullptr;
  ~Handles() {
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (internet) InternetCloseHandle(internet);
  }
};

struct Open {
  const char* agent = "agent";
  std::uint32_t access = INTERNET_OPEN_TYPE_DIRECT;
  std::string proxy = {};
  std::string bypass = {};
  std::string host = "127.0.0.1";
  int port = 0;
  const char* verb = "GET";
  std::string object = "/";
  std::uint32_t flags = INTERNET_FLAG_RELOAD;
};

// Opens the three handles; a null handle where a call refused.
Handles open(const Open& o) {
  Handles h;
  // An empty proxy string goes in as null. The bypass list goes in only for
  // INTERNET_OPEN_TYPE_PROXY, and then as "" rather than null when it is empty, so a direct open
  // never sees one.
  h.internet = InternetOpenA(o.agent, o.access, o.proxy.empty() ? nullptr : o.proxy.c_str(),
                             o.access == INTERNET_OPEN_TYPE_PROXY ? o.bypass.c_str() : nullptr, 0);
  // Each later call needs the handle before it, so the first refusal ends the chain and leaves the
  // remaining fields null; tests read a null field as that call's refusal.
  if (!h.internet) return h;
  // The int port is narrowed to INTERNET_PORT, and no user name, password, flags or context are
  // passed, so only the host and port can make this call fail.
  h.connection = InternetConnectA(h.internet, o.host.c_str(), INTERNET_PORT(o.port), nullptr,
                                  nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!h.connection) return h;
  // The version is always "HTTP/1.1", with no referrer and no accept types; only the verb, object
  // and flags vary.
  h.request = HttpOpenRequestA(h.connection, o.verb, o.object.c_str(), "HTTP/1.1", nullptr,
                               nullptr, o.flags, 0);
  return h;
}

// Sends no body (null, 0); the block's length is given outright, so an empty string sends no extra
// lines at all.
bool send(HINTERNET request, const std::string& block) {
  return HttpSendRequestA(request, block.c_str(), std::uint32_t(block.size()), nullptr, 0);
}

TEST_F(WinInetTest, CallsRefuseWhatTheyCannotCarryOut) {
  // An unsupported flags value, an access type of 0, and a proxy open whose list is empty or holds
  // only spaces and a separator are each refused at the first call.
  EXPECT_EQ(InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0x10000000), nullptr);
  EXPECT_EQ(InternetOpenA("a", 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(InternetOpenA("a", INTERNET_OPEN_TYPE_PROXY, "", "", 0), nullptr);
  EXPECT_EQ(InternetOpenA("a", INTERNET_OPEN_TYPE_PROXY, "  ;  ", "", 0), nullptr);

  HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(internet, nullptr);
  // Any host that is not a bare name is refused at connect: empty, with a space, slash, query
  // mark, user part or port, or a bracketed address that is not one.
  for (const char* host : {"", "a b", "h/x", "h?x", "u@h", "h:80", "[zz::1]"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(InternetConnectA(internet, host, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
  }
  // Credentials, a service other than INTERNET_SERVICE_HTTP and a null parent handle are each
  // refused, while "h" with none of these is accepted below without any name lookup.
  EXPECT_EQ(InternetConnectA(internet, "h", 80, "user", "pw", INTERNET_SERVICE_HTTP, 0, 0), nullptr);
  EXPECT_EQ(InternetConnectA(internet, "h", 80, nullptr, nullptr, 1, 0, 0), nullptr);
  EXPECT_EQ(InternetConnectA(nullptr, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
            nullptr);

  HINTERNET connection =
      InternetConnectA(internet, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(connection, nullptr);
  // A verb with a space, a version other than HTTP/1.1 and a referrer holding CR LF (which would
  // add a header line) are refused; a null version, as in the accepted call below, is allowed.
  EXPECT_EQ(HttpOpenRequestA(connection, "G ET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(HttpOpenRequestA(connection, "GET", "/", "HTTP/2", nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(HttpOpenRequestA(connection, "GET", "/", nullptr, "http://r/\r\nX: y", nullptr, 0, 0),
            nullptr);
  // A handle of the wrong kind.
  EXPECT_EQ(HttpOpenRequestA(internet, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);

  HINTERNET request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(request, nullptr);
  char buffer[16];
  std::uint32_t count = 99, length = sizeof buffer;
  // Nothing was sent: nothing to read, no headers.
  EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr));

  // Exactly the three handles opened above are counted, so none of the refused calls left a handle
  // open.
  EXPECT_EQ(winInetOpenHandleCount(), 3);
  EXPECT_TRUE(InternetCloseHandle(request));
  // A second close of the same handle fails, as does closing null.
  EXPECT_FALSE(InternetCloseHandle(request));
  EXPECT_TRUE(InternetCloseHandle(connection));
  EXPECT_TRUE(InternetCloseHandle(internet));
  EXPECT_FALSE(InternetCloseHandle(nullptr));
}

TEST_F(WinInetTest, RawHeadersFillTheBufferOnlyWhenTheyFitWithTheirZero) {
  RecordingServer server;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n";
  server.respond(head + "abc");
  Handles h = open({.port = server.port()});
  ASSERT_TRUE(send(h.request, ""));

  // Worked numbers: head is 38 bytes, so the call needs 39 with the zero and the buffer is 46.
  // Sizes 0 and 38 are both too small; each fails, sets length to 39 and leaves every '#' in
  // place.
  std::vector<char> buffer(head.size() + 8, '#');
  for (std::uint32_t size : {0u, std::uint32_t(head.size())}) {
    std::uint32_t length = size;
    EXPECT_FALSE(HttpQueryInfoA(h.request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length,
                                nullptr));
    EXPECT_EQ(length, head.size() + 1);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(buffer.size(), '#'));
  }
  // With room for the text and its zero the call succeeds and length becomes 38, the text without
  // the zero, so the byte after the zero is still '#'.
  std::uint32_t length = std::uint32_t(head.size() + 1);
  ASSERT_TRUE(HttpQueryInfoA(h.request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length,
                             nullptr));
  EXPECT_EQ(length, head.size());
  EXPECT_EQ(std::string(buffer.data()), head);
  EXPECT_EQ(buffer[head.size() + 1], '#');
  // Other information is not kept.
  length = std::uint32_t(buffer.size());
  // Any info level other than HTTP_QUERY_RAW_HEADERS_CRLF fails, even with a buffer large enough
  // for the headers.
  EXPECT_FALSE(HttpQueryInfoA(h.request, 19, buffer.data(), &length, nullptr));
}

TEST_F(WinInetTest, TheBodyIsReadAtMostTheAskedSizeAtATime) {
  RecordingServer server;
  server.respond(RecordingServer::httpResponse(200, "OK", {}, "0123456789abcdefghij"));
  Handles h = open({.port = server.port()});
  ASSERT_TRUE(send(h.request, ""));

  std::string body;
  std::vector<std::uint32_t> sizes;
  // With 7 bytes of room the 20-byte body comes in as 7, 7 and 6, and a successful read of 0 marks
  // the end.
  char buffer[7];
  for (;;) {
    std::uint32_t count = 99;
    ASSERT_TRUE(InternetReadFile(h.request, buffer, sizeof buffer, &count));
    sizes.push_back(count);
    if (count == 0) break;
    body.append(buffer, count);
  }
  EXPECT_EQ(body, "0123456789abcdefghij");
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{7, 7, 6, 0}));
  // Reading after the end keeps succeeding with 0 rather than failing.
  std::uint32_t count = 99;
  EXPECT_TRUE(InternetReadFile(h.request, buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 0u);
  // One send per request.
  EXPECT_FALSE(send(h.request, ""));
}

TEST_F(WinInetTest, TheAgentIsOneHeaderLineOrNone) {
  struct Case {
    const char* agent;
    std::string block;
    std::vector<std::string> agentLines;
  };
  // The agent is cut at its first CR or LF, so "A\r\nB: c" gives "User-Agent: A"; an agent that is
  // empty, null or starts with a line break gives no line. A block line named user-agent in any
  // case, even with an empty value, takes the place of the platform's line.
  const Case cases[] = {
      {"A\r\nB: c", "", {"User-Agent: A"}},
      {"A\nB: c", "", {"User-Agent: A"}},
      {"\r\nB: c", "", {}},
      {"", "", {}},
      {nullptr, "", {}},
      {"agent", "user-agent: mine", {"user-agent: mine"}},
      {"agent", "User-Agent:", {"User-Agent:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent ? c.agent : "(null)");
    RecordingServer server;
    Handles h = open({.agent = c.agent, .port = server.port()});
    ASSERT_TRUE(send(h.request, c.block));
    // No response is scripted; the test needs only the raw bytes of the first request the server
    // received.
    const RawRequest request = parseRequest(server.waitForRequest(0));
    EXPECT_EQ(linesNamed(request, "User-Agent"), c.agentLines);
    // Text after a line break in the agent never becomes a header line of its own.
    EXPECT_TRUE(linesNamed(request, "B").empty());
  }
}

TEST_F(WinInetTest, BlockLinesGoOutAsTheyAreAfterThePlatformsOwn) {
  RecordingServer server;
  Handles h = open({.agent = "ua", .port = server.port(), .verb = "POST",
                    .object = "/a b/\xD6\xD0?q=1"});
  const std::string block = "X-Empty:\r\n\r\nX-Tab: a\tb\r\nX-Gbk: \xD6\xD0\r\n";
  // A length of 0xFFFFFFFF makes the block be read up to its terminating zero. Its lines go out in
  // order after Host and User-Agent, keeping the empty value, the tab and the raw high bytes,
  // while the blank line inside the block is dropped. Content-Length 4 comes from the body that is
  // passed.
  ASSERT_TRUE(HttpSendRequestA(h.request, block.c_str(), 0xFFFFFFFF, "body", 4));
  EXPECT_EQ(server.waitForRequest(0),
            "POST /a%20b/%D6%D0?q=1 HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
            "User-Agent: ua\r\n"
            "X-Empty:\r\n"
            "X-Tab: a\tb\r\n"
            "X-Gbk: \xD6\xD0\r\n"
            "Content-Length: 4\r\n"
            "\r\n"
            "body");
}

TEST_F(WinInetTest, ProxyListsServeTheSchemesTheyName) {
  struct Case {
    std::string list;  // {p} stands for the proxy's address
    std::string bypass;
    bool proxied;
  };
  const Case cases[] = {
      {"{p}", "", true},
      {"http={p}", "", true},
      {"http=http://{p}", "", true},
      {"https={p}", "", false},
      {"ftp=x:1; http={p}", "", true},
      {"{p}", "127.0.0.1", false},
      {"{p}", "<local>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list + " / " + c.bypass);
    RecordingServer origin, proxy;
    std::string list = c.list;
    // Every list holds exactly one {p}, so find() never returns npos here.
    list.replace(list.find("{p}"), 3, "127.0.0.1:" + std::to_string(proxy.port()));
    Handles h = open({.access = INTERNET_OPEN_TYPE_PROXY, .proxy = list, .bypass = c.bypass,
                      .port = origin.port(), .object = "/x"});
    ASSERT_TRUE(send(h.request, ""));
    // Through the proxy, the request line carries the whole origin URL; direct, it carries only
    // the path. The server that should not be reached must not even have seen a connection.
    RecordingServer& reached = c.proxied ? proxy : origin;
    const RawRequest request = parseRequest(reached.waitForRequest(0));
    EXPECT_EQ(request.requestLine,
              c.proxied ? "GET " + origin.url("/x") + " HTTP/1.1" : std::string("GET /x HTTP/1.1"));
    EXPECT_EQ((c.proxied ? origin : proxy).connectionCount(), 0u);
  }
}

}  // namespace
}  // namespace inet_test
