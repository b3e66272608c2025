// winInetRequest against real peers on loopback: nginx, plain and with TLS, and tinyproxy
// as the forward proxy; the redirects between http and https.
#include <string>
#include <vector>

#include "tests/fixtures/child_process.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/recording_server.h"
#include "tests/fixtures/tiny_proxy.h"
#include "tests/http/win_inet_call.h"

namespace inet_test {
namespace {

using fixtures::NginxOptions;
using fixtures::NginxServer;
using fixtures::RecordingServer;
using fixtures::TinyProxy;

bool contains(const std::string& text, const std::string& sought) {
  return text.find(sought) != std::string::npos;
}

TEST_F(WinInetTest, NginxServesTheServiceCallPlainAndChunked) {
  // The chunked location makes the web server send the long body chunked, while the small file
  // goes out with a Content-Length.
  NginxServer nginx({NginxServer::chunkedLocation("/chunked/")});
  std::string longBody;
  // 3000 lines of the form {"code":N} followed by a newline give a body well above one read, so
  // the chunks must be joined in order.
  for (int i = 0; i < 3000; ++i) longBody += "{\"code\":" + std::to_string(i) + "}\n";
  nginx.writeFile("jsts/ebit/start", "{\"code\":0}");
  nginx.writeFile("chunked/start", longBody);

  // The %2B in the query must reach the server still encoded, as the access log line below shows;
  // Content-Length 10 is the length of {"code":0}.
  const Outcome plain = call({.url = nginx.url("/jsts/ebit/start?k=a%2Bb")});
  EXPECT_EQ(plain.text(), "{\"code\":0}");
  EXPECT_TRUE(plain.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << plain.responseHeaders;
  EXPECT_TRUE(contains(plain.responseHeaders, "\r\nContent-Length: 10\r\n"));
  EXPECT_TRUE(plain.responseHeaders.ends_with("\r\n\r\n"));

  const Outcome chunked = call({.url = nginx.url("/chunked/start")});
  EXPECT_TRUE(chunked.text() == longBody);
  EXPECT_TRUE(contains(chunked.responseHeaders, "\r\nTransfer-Encoding: chunked\r\n"));

  const auto lines = nginx.waitForAccessLogLines(2);
  ASSERT_EQ(lines.size(), 2u) << nginx.accessLog();
  EXPECT_TRUE(contains(lines[0], "\"GET /jsts/ebit/start?k=a%2Bb HTTP/1.1\" 200 10 ")) << lines[0];
  EXPECT_TRUE(contains(lines[0], "\"" + kAgent + "\"")) << lines[0];
}

TEST_F(WinInetTest, HttpsVerifiesThePeer) {
  NginxServer nginx({.locations = "", .tls = true});
  nginx.writeFile("secure.txt", "over tls");

  // Nothing vouches for the test CA yet.
  const Outcome refused = call({.url = nginx.url("/secure.txt")});
  EXPECT_TRUE(refused.body.empty());
  EXPECT_EQ(refused.responseHeaders, kNoHeaders);

  curl_support::setTestTrustAnchor(nginx.caFile());
  // Both the address form and the localhost name form of the URL are accepted once the CA file is
  // trusted.
  for (const std::string& url : {nginx.url("/secure.txt"), nginx.localhostUrl("/secure.txt")}) {
    SCOPED_TRACE(url);
    const Outcome out = call({.url = url});
    EXPECT_EQ(out.text(), "over tls");
    EXPECT_TRUE(out.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
  }
}

TEST_F(WinInetTest, AnHttpsPageIsNotLeftForPlainHttpByARedirect) {
  RecordingServer plain;
  plain.respond(RecordingServer::httpResponse(200, "OK", {}, "downgraded"));
  NginxServer nginx({.locations = NginxServer::redirectLocation("/down", plain.url("/landing")),
                     .tls = true});
  curl_support::setTestTrustAnchor(nginx.caFile());

  // The downgrade is not followed: the call returns the 302 itself, with its Location and its
  // body, and the plain server gets no connection at all.
  const Outcome out = call({.url = nginx.url("/down")});
  EXPECT_TRUE(out.responseHeaders.starts_with("HTTP/1.1 302 Moved Temporarily\r\n"))
      << out.responseHeaders;
  EXPECT_TRUE(contains(out.responseHeaders, "\r\nLocation: " + plain.url("/landing") + "\r\n"));
  EXPECT_TRUE(contains(out.text(), "302 Found")) << out.text();
  EXPECT_EQ(plain.connectionCount(), 0u);
}

TEST_F(WinInetTest, AnHttpPageRedirectedToHttpsIsFollowed) {
  NginxServer nginx({.locations = "", .tls = true});
  nginx.writeFile("up.txt", "upgraded");
  curl_support::setTestTrustAnchor(nginx.caFile());
  RecordingServer plain;
  plain.respond(RecordingServer::httpResponse(301, "Moved Permanently",
                                              {"Location: " + nginx.url("/up.txt")}, ""));

  // The reverse direction, plain http to https, is followed and yields the final 200.
  const Outcome out = call({.url = plain.url("/")});
  EXPECT_EQ(out.text(), "upgraded");
  EXPECT_TRUE(out.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(WinInetTest, TinyproxyCarriesPlainHttpAndTunnelsHttps) {
  NginxServer web;
  web.writeFile("via.txt", "proxied");
  NginxServer secure({.locations = "", .tls = true});
  secure.writeFile("via.txt", "tunnelled");
  curl_support::setTestTrustAnchor(secure.caFile());
  TinyProxy proxy;

  const Outcome plain = call({.url = web.url("/via.txt"), .proxy = proxy.proxyAddress()});
  EXPECT_EQ(plain.text(), "proxied");
  EXPECT_TRUE(contains(proxy.log(), "GET " + web.url("/via.txt"))) << proxy.log();

  const Outcome tunnelled = call({.url = secure.url("/via.txt"), .proxy = proxy.proxyAddress()});
  EXPECT_EQ(tunnelled.text(), "tunnelled");
  // The proxy's answer to CONNECT does not show in the response headers.
  EXPECT_TRUE(tunnelled.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"))
      << tunnelled.responseHeaders;
  EXPECT_FALSE(contains(tunnelled.responseHeaders, "Connection established"));
  EXPECT_TRUE(contains(proxy.log(), "CONNECT 127.0.0.1:" + std::to_string(secure.port())))
      << proxy.log();
}

TEST_F(WinInetTest, TheProxyOfAnHttpUrlServesPlainHttpOnly) {
  // The http page goes through the proxy; its redirect to https goes direct.
  NginxServer secure({.locations = "", .tls = true});
  secure.writeFile("direct.txt", "direct");
  curl_support::setTestTrustAnchor(secure.caFile());
  RecordingServer plain;
  plain.respond(RecordingServer::httpResponse(302, "Found",
                                              {"Location: " + secure.url("/direct.txt")}, ""));
  TinyProxy proxy;

  // The http hop goes through the proxy, as its own mark in the request the plain server received
  // shows, but the proxy log holds no CONNECT, so the https hop went direct.
  const Outcome out = call({.url = plain.url("/start"), .proxy = proxy.proxyAddress()});
  EXPECT_EQ(out.text(), "direct");
  EXPECT_TRUE(contains(proxy.log(), "GET " + plain.url("/start"))) << proxy.log();
  EXPECT_FALSE(contains(proxy.log(), ": CONNECT ")) << proxy.log();
  EXPECT_TRUE(contains(plain.waitForRequest(0), "(tinyproxy/")) << plain.waitForRequest(0);
}

TEST_F(WinInetTest, AProxyThatIsNotThereFailsTheSend) {
  // A free loopback port with nothing listening on it serves as the proxy address.
  const std::string dead = "127.0.0.1:" + std::to_string(fixtures::freeLoopbackPort());
  RecordingServer server;
  const Outcome out = call({.url = server.url("/"), .proxy = dead});
  EXPECT_TRUE(out.body.empty());
  EXPECT_EQ(out.responseHeaders, kNoHeaders);
  // Even when the send fails, the returned block is the full default block, and the origin is
  // never contacted.
  EXPECT_EQ(out.headers, defaultBlock(server.url("/")));
  EXPECT_EQ(server.connectionCount(), 0u);
}

}  // namespace
}  // namespace inet_test
