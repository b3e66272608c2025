// Each numbered failure of winHttpRequest from a real fault.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http/http_texts.h"
#include "platform/codepage/code_page.h"
#include "platform/winhttp/win_http.h"
#include "tests/fixtures/recording_server.h"
#include "tests/http/win_http_call.h"

namespace {

using fixtures::RecordingServer;
using fixtures::Response;

// A port bound but not listening: connections to it are refused, and nobody else can
// take it while the socket is held.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A failure from 700 to 712 writes its message and nothing else, and gives empty text.
void expectFailure(const WinHttpOutcome& out, int number) {
  EXPECT_EQ(out.statusText, winHttpFailureText(number));
  EXPECT_EQ(out.result, "");
  EXPECT_EQ(out.responseHeaders, kUntouched);
  EXPECT_EQ(out.newCookies, kUntouched);
  EXPECT_EQ(out.location, kUntouched);
  EXPECT_EQ(out.bodyBytes, ByteArray(kUntouched.begin(), kUntouched.end()));
  EXPECT_EQ(winHttpOpenHandleCount(), 0);
}

TEST(WinHttpFailure, MessagesAreTheFixedTexts) {
  EXPECT_EQ(winHttpFailureText(701), gbkFromUtf8("701 解析URL地址失败!"));
  EXPECT_EQ(winHttpFailureText(712), gbkFromUtf8("712 服务器未响应!"));
  EXPECT_EQ(winHttpFailureText(713), gbkFromUtf8("713 读取数据失败!"));
}

TEST(WinHttpFailure, UrlThatCannotBeSplit) {
  for (const char* url : {"", "127.0.0.1/", "ftp://127.0.0.1/", "http://", "http://:80/",
                          "http://h:99999/", "http://h:8x/", "http://bad host/"}) {
    expectFailure(callWinHttp({.url = url, .cookies = "c=1"}), 701);
  }
}

// A proxy text that names no proxy leaves the named-proxy list empty: no session.
TEST(WinHttpFailure, ProxyTextNamingNoProxy) {
  for (const char* proxy : {" ", ";", "\t; "})
    expectFailure(callWinHttp({.url = "http://127.0.0.1/", .proxy = proxy}), 702);
}

TEST(WinHttpFailure, MalformedHeaderLineIsRefusedBeforeAnythingIsSent) {
  RecordingServer server;
  for (const char* headers : {"X-A: 1\nX-B: 2", "X-A: 1\rX-B: 2", "NoColon", ": no name",
                              "X A: 1", "X-A: a\x01z", "X-A: 1\r\n\r\nX-B: \x7f"}) {
    expectFailure(callWinHttp({.url = server.url("/"), .headers = headers}), 710);
  }
  EXPECT_EQ(server.connectionCount(), 0u);
}

TEST(WinHttpFailure, SendFailsWithoutAPeer) {
  RefusingPort refusing;
  expectFailure(callWinHttp({.url = refusing.url()}), 711);
  expectFailure(callWinHttp({.url = "http://no-such-host.invalid/"}), 711);
}

TEST(WinHttpFailure, ReceiveFailsWhenNoResponseComes) {
  {
    RecordingServer server;  // accepts and closes at once
    server.respondWith(Response().onAccept().close());
    expectFailure(callWinHttp({.url = server.url("/")}), 712);
  }
  {
    RecordingServer server;  // reads the request, then closes without a word
    server.respondWith(Response().close());
    expectFailure(callWinHttp({.url = server.url("/"), .method = 1, .data = " "}), 712);
  }
  {
    RecordingServer server;  // answers something that is not HTTP
    server.respondAndClose("SSH-2.0-OpenSSH\r\n");
    expectFailure(callWinHttp({.url = server.url("/")}), 712);
  }
  {
    RecordingServer server;  // stalls past the time-out
    server.respondWith(Response().stall());
    expectFailure(callWinHttp({.url = server.url("/"), .timeoutSeconds = 1}), 712);
  }
  {
    RecordingServer server;  // a redirect loop
    server.respond(RecordingServer::httpResponse(302, "Found", {"Location: /loop"}, ""));
    expectFailure(callWinHttp({.url = server.url("/loop")}), 712);
    EXPECT_EQ(server.requests().size(), 11u);
  }
}

// A body cut short: the bytes that arrived are kept and, the headers being readable, the
// status text replaces the read failure.
TEST(WinHttpFailure, CutBodyKeepsWhatArrived) {
  struct Case {
    std::string raw;
    std::string arrived;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", "partial"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nsome\r\n10\r\nbro", "somebro"},
  };
  for (const Case& c : cases) {
    RecordingServer server;
    server.respondAndClose(c.raw);
    const auto out = callWinHttp({.url = server.url("/")});
    EXPECT_EQ(out.statusText, "200 OK");
    EXPECT_EQ(out.result, c.arrived);
    EXPECT_EQ(out.bodyBytes, ByteArray(c.arrived.begin(), c.arrived.end()));
    EXPECT_NE(out.responseHeaders, kUntouched);
  }
}

TEST(WinHttpFailure, BodyStallingPastTheTimeOutEndsTheRead) {
  RecordingServer server;
  server.respondWith(
      Response().send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfirst").stall());
  const auto out = callWinHttp({.url = server.url("/"), .timeoutSeconds = 1});
  EXPECT_EQ(out.result, "first");
  EXPECT_EQ(out.statusText, "200 OK");
}

// The receive time-out bounds each wait, not the transfer: a body that keeps coming for
// longer than the time-out arrives whole.
TEST(WinHttpFailure, TricklingBodyOutlastingTheTimeOutArrivesWhole) {
  RecordingServer server;
  Response slow;
  slow.send("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
  for (int i = 0; i < 12; ++i) slow.pause(std::chrono::milliseconds(250)).send(std::string(1, char('a' + i)));
  server.respondWith(slow);
  const auto out = callWinHttp({.url = server.url("/"), .timeoutSeconds = 2});
  EXPECT_EQ(out.result, "abcdefghijkl");
  EXPECT_EQ(out.statusText, "200 OK");
}

}  // namespace
