// How winHttpRequest reads a response: status text, raw headers, cookies, Location, body.
#include <gtest/gtest.h>

#include "platform/codepage/code_page.h"
#include "tests/fixtures/recording_server.h"
#include "tests/http/win_http_call.h"

namespace {

using fixtures::RecordingServer;

WinHttpOutcome answer(const std::string& raw, WinHttpCall call = {}) {
  RecordingServer server;
  server.respond(raw);
  call.url = server.url("/");
  return callWinHttp(call);
}

TEST(WinHttpResponse, StatusTextIsTheStatusLineFromItsTenthByte) {
  struct Case {
    std::string statusLine, statusText;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found", "404 Not Found"},
      {"HTTP/1.1 200 OK", "200 OK"},
      {"HTTP/1.1 204", "204"},
      {"HTTP/1.0 500 Internal Server Error", "500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    const auto out = answer(c.statusLine + "\r\nContent-Length: 2\r\n\r\nhi");
    EXPECT_EQ(out.statusText, c.statusText);
    EXPECT_EQ(out.responseHeaders, c.statusLine + "\r\nContent-Length: 2\r\n\r\n");
  }
}

TEST(WinHttpResponse, SetCookieLinesInAnyCaseAreNormalisedAndCollected) {
  const std::string raw =
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nset-cookie: b=2\r\nContent-Length: 0\r\n\r\n";
  const auto plain = answer(raw);
  EXPECT_EQ(plain.newCookies, "a=1; b=2");
  EXPECT_EQ(plain.responseHeaders,
            "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n"
            "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(plain.cookies, kUntouched);  // not given, not written

  const auto merged = answer(raw, {.cookies = "c=3; a=0"});
  EXPECT_EQ(merged.newCookies, "a=1;b=2");
  EXPECT_EQ(merged.cookies, "a=1; b=2; c=3");
}

TEST(WinHttpResponse, CookieCollectionEdgeCases) {
  struct Case {
    std::vector<std::string> lines;
    std::string newCookies;
  };
  const Case cases[] = {
      // "Set-Cookie" without its colon: with ";" an empty entry, without the whole line.
      {{"Set-Cookie: a=1; Path=/", "X-Set-Cookie-Note: x; y", "Set-Cookie: b=2"}, "a=1; ; b=2"},
      {{"X-Set-Cookie-Note: plain"}, "X-Set-Cookie-Note: plain"},
      {{"SET-COOKIE:  sid=abc ;HttpOnly"}, "sid=abc"},
      {{"Content-Type: text/plain"}, ""},
  };
  for (const Case& c : cases) {
    const auto out = answer(RecordingServer::httpResponse(200, "OK", c.lines, ""));
    EXPECT_EQ(out.newCookies, c.newCookies);
  }
}

TEST(WinHttpResponse, LocationLines) {
  struct Case {
    std::vector<std::string> lines;
    std::string location;
  };
  const Case cases[] = {
      {{"location: /next"}, "/next"},
      {{"Location:/nothing"}, kUntouched},
      {{"Location: /first", "LOCATION: /last"}, "/last"},
      {{"X-Location: /no"}, kUntouched},
  };
  for (const Case& c : cases) {
    const auto out = answer(RecordingServer::httpResponse(200, "OK", c.lines, ""));
    EXPECT_EQ(out.location, c.location);
  }
}

TEST(WinHttpResponse, BodyTextStopsAtAZeroByteWhileBodyBytesKeepAll) {
  const std::string body("ab\0cd", 5);
  const auto out = answer(RecordingServer::httpResponse(200, "OK", {}, body));
  EXPECT_EQ(out.result, "ab");
  EXPECT_EQ(out.bodyBytes, ByteArray(body.begin(), body.end()));

  const auto empty = answer(RecordingServer::httpResponse(200, "OK", {}, ""));
  EXPECT_EQ(empty.result, "");
  EXPECT_TRUE(empty.bodyBytes.empty());
}

TEST(WinHttpResponse, ChunkedBodyArrivesWhole) {
  const auto out = answer(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  EXPECT_EQ(out.result, "hello world");
}

// A page whose head declares a charset other than exactly "gbk" or "gb2312" is re-decoded.
TEST(WinHttpResponse, DeclaredCharset) {
  const std::string chinese = "你好，世界";
  const std::string asGbk = gbkFromUtf8(chinese);
  std::string big5;
  {
    // Big5 bytes of 你好 (A7 41 A6 6E).
    big5 = "\xA7\x41\xA6\x6E";
  }
  const std::string filler(1100, ' ');
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"utf8", "<html><head><meta charset=\"utf-8\"></head>" + chinese, "<html><head><meta charset=\"utf-8\"></head>" + asGbk},
      {"utf8HttpEquiv",
       "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" + chinese,
       "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" + asGbk},
      {"big5", "<meta charset=big5>" + big5, "<meta charset=big5>" + gbkFromUtf8("你好")},
      // Declared gbk or gb2312: returned as read, even when the bytes are something else.
      {"gbkAsRead", "<meta charset=gbk>" + chinese, "<meta charset=gbk>" + chinese},
      {"gb2312AsRead", "<meta charset=\"gb2312\">" + chinese, "<meta charset=\"gb2312\">" + chinese},
      {"tagAfter1024", filler + "<meta charset=utf-8>" + chinese, filler + "<meta charset=utf-8>" + chinese},
      {"noTag", chinese, chinese},
      // A name the stream does not know leaves the text as read.
      {"unknownCharset", "<meta charset=x-no-such-set>" + asGbk, "<meta charset=x-no-such-set>" + asGbk},
  };
  for (const Case& c : cases) {
    const auto out = answer(RecordingServer::httpResponse(200, "OK", {}, c.body));
    EXPECT_EQ(out.result, c.text) << c.name;
    EXPECT_EQ(out.bodyBytes, ByteArray(c.body.begin(), c.body.end())) << c.name;
  }
}

// Only exactly "gbk" and "gb2312" are left alone: "GB2312" in capitals goes through the
// stream, which reads it as code page 936 and so turns a byte invalid there into "?".
TEST(WinHttpResponse, OnlyLowerCaseGbkNamesSkipTheStream) {
  struct Case {
    std::string charset, text;
  };
  const Case cases[] = {{"gb2312", "\xFF"}, {"gbk", "\xFF"}, {"GB2312", "?"}, {"GBK", "?"}};
  for (const Case& c : cases) {
    const std::string tag = "<meta charset=" + c.charset + ">";
    const auto out = answer(RecordingServer::httpResponse(200, "OK", {}, tag + "\xFF"));
    EXPECT_EQ(out.result, tag + c.text) << c.charset;
  }
}

}  // namespace
