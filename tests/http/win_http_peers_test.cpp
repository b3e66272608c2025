// winHttpRequest against real peers on loopback: nginx (plain, https, chunked, redirect)
// and tinyproxy (plain and CONNECT).
#include <gtest/gtest.h>

#include "platform/curl/curl_transfer.h"
#include "platform/winhttp/win_http.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/recording_server.h"
#include "tests/fixtures/tiny_proxy.h"
#include "tests/http/win_http_call.h"

namespace {

using fixtures::NginxOptions;
using fixtures::NginxServer;
using fixtures::TinyProxy;

// Every nginx test here uses this configuration, so the paths line up: /old redirects to
// /page.html, files under /chunked/ are served with chunked transfer encoding, and
// /Index/encrypchar.html answers 200 with a fixed quoted body. tls switches the server to https.
NginxOptions site(bool tls = false) {
  return {.locations = NginxServer::redirectLocation("/old", "/page.html") +
                       NginxServer::chunkedLocation("/chunked/") +
                       "location = /Index/encrypchar.html { return 200 '\"key\"'; }\n",
          .tls = tls};
}

// TearDown runs after every test, so a trust anchor set by one test never carries into the next
// one.
class WinHttpPeers : public ::testing::Test {
 protected:
  void TearDown() override {
    // Passing an empty anchor undoes any setTestTrustAnchor call made in the test body.
    curl_support::setTestTrustAnchor({});
    EXPECT_EQ(winHttpOpenHandleCount(), 0);
  }
};

TEST_F(WinHttpPeers, Nginx) {
  NginxServer nginx(site());
  nginx.writeFile("page.html", "<html>page</html>");
  nginx.writeFile("chunked/big.txt", std::string(200000, 'x'));

  // Method 1 goes out as POST (the access-log check below confirms it), with the one-byte body "
  // ".
  auto key = callWinHttp({.url = nginx.url("/Index/encrypchar.html"), .method = 1, .data = " "});
  EXPECT_EQ(key.result, "\"key\"");
  EXPECT_EQ(key.statusText, "200 OK");

  auto redirected = callWinHttp({.url = nginx.url("/old")});
  EXPECT_EQ(redirected.result, "<html>page</html>");

  auto chunked = callWinHttp({.url = nginx.url("/chunked/big.txt")});
  // The Transfer-Encoding check proves the chunked location was used, so the 200000-byte equality
  // shows the chunks were joined whole.
  EXPECT_NE(chunked.responseHeaders.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_EQ(chunked.result, std::string(200000, 'x'));

  auto missing = callWinHttp({.url = nginx.url("/missing")});
  EXPECT_EQ(missing.statusText, "404 Not Found");

  // Five requests: the POST, /old plus the /page.html it redirects to, the chunked file, and
  // /missing (1 + 2 + 1 + 1).
  const auto log = nginx.waitForAccessLogLines(5);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_NE(log[0].find("\"POST /Index/encrypchar.html HTTP/1.1\" 200"), std::string::npos);
}

// The first call runs before the nginx CA is trusted, so it reports the send failure text for 711.
// After the anchor is set, the test expects the certificate to be accepted under both the address
// and the localhost name.
TEST_F(WinHttpPeers, NginxOverTlsVerifiesThePeer) {
  NginxServer nginx(site(true));
  nginx.writeFile("page.html", "secure page");
  // Not trusted: the send fails.
  EXPECT_EQ(callWinHttp({.url = nginx.url("/page.html")}).statusText, winHttpFailureText(711));

  curl_support::setTestTrustAnchor(nginx.caFile());
  EXPECT_EQ(callWinHttp({.url = nginx.url("/page.html")}).result, "secure page");
  EXPECT_EQ(callWinHttp({.url = nginx.localhostUrl("/page.html")}).result, "secure page");
}

TEST_F(WinHttpPeers, TinyProxyPlainAndTunnel) {
  NginxServer plain(site());
  NginxServer secure(site(true));
  plain.writeFile("page.html", "plain via proxy");
  secure.writeFile("page.html", "secure via proxy");
  curl_support::setTestTrustAnchor(secure.caFile());
  // The proxy requires Basic credentials pu/pp, which the first two calls send and the third
  // leaves out.
  TinyProxy proxy({.basicAuthUser = "pu", .basicAuthPassword = "pp"});

  auto viaProxy = callWinHttp({.url = plain.url("/page.html"),
                               .proxy = proxy.proxyAddress(),
                               .proxyUserName = "pu",
                               .proxyPassword = "pp"});
  EXPECT_EQ(viaProxy.result, "plain via proxy");

  auto tunnelled = callWinHttp({.url = secure.url("/page.html"),
                                .proxy = proxy.proxyAddress(),
                                .proxyUserName = "pu",
                                .proxyPassword = "pp"});
  EXPECT_EQ(tunnelled.result, "secure via proxy");
  // The proxy's CONNECT reply is not among the response headers.
  EXPECT_EQ(tunnelled.responseHeaders.find("Connection established"), std::string::npos);
  // The headers start with the origin's own status line, not with the tunnel's reply.
  EXPECT_TRUE(tunnelled.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));

  // Without proxy credentials the proxy answers 407, and the first three bytes of the status text
  // carry that code. The CONNECT found in the proxy log comes from the tunnelled call above.
  auto refused = callWinHttp({.url = plain.url("/page.html"), .proxy = proxy.proxyAddress()});
  EXPECT_EQ(refused.statusText.substr(0, 3), "407");
  EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos);
}

// The proxy named for plain http serves no https hop: the redirect target goes direct.
TEST_F(WinHttpPeers, HttpOnlyProxyLeavesAnHttpsRedirectTargetDirect) {
  // A recording server acts as the plain-http proxy and answers with a 302 to the https nginx
  // page. One proxy request and one nginx log line show that the second hop bypassed the proxy.
  NginxServer secure(site(true));
  secure.writeFile("page.html", "direct");
  curl_support::setTestTrustAnchor(secure.caFile());
  fixtures::RecordingServer proxy;
  proxy.respond(fixtures::RecordingServer::httpResponse(
      302, "Found", {"Location: " + secure.url("/page.html")}, ""));
  // origin.invalid never resolves, so the first hop can only succeed through the proxy.
  auto out = callWinHttp({.url = "http://origin.invalid/start",
                          .proxy = "127.0.0.1:" + std::to_string(proxy.port())});
  EXPECT_EQ(out.result, "direct");
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(secure.waitForAccessLogLines(1).size(), 1u);
}

// WinHTTP's policy: never from https down to plain http; the redirect is the response.
TEST_F(WinHttpPeers, HttpsToHttpRedirectIsNotFollowed) {
  fixtures::RecordingServer plain;
  // nginx redirects /down to the plain recording server's URL.
  NginxServer secure({.locations = "location = /down { return 302 '" + plain.url("/") + "'; }\n",
                      .tls = true});
  curl_support::setTestTrustAnchor(secure.caFile());
  auto out = callWinHttp({.url = secure.url("/down")});
  // The status text is nginx's own status line for 302. Location still carries the target, and the
  // plain server gets no connection.
  EXPECT_EQ(out.statusText, "302 Moved Temporarily");
  EXPECT_EQ(out.location, plain.url("/"));
  EXPECT_EQ(plain.connectionCount(), 0u);
}

}  // namespace
