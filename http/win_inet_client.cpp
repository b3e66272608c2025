#include "http/win_inet_client.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "http/body_buffer.h"
#include "http/code_page_text.h"
#include "http/header_lines.h"
#include "http/cookies.h"
#include "http/http_texts.h"
#include "http/url_parts.h"
#include "platform/wininet/win_inet.h"

namespace {

constexpr int kReadSize = 1024;
constexpr int kHeaderBufferSize = 5000;  // 4999 bytes of text and the terminating zero

// The handles of one call, closed most recent first whatever path the call takes.
struct OpenHandles {
  HINTERNET internet = nullptr, connection = nullptr, request = nullptr;
  OpenHandles() = default;
  OpenHandles(const OpenHandles&) = delete;
  OpenHandles& operator=(const OpenHandles&) = delete;
  ~OpenHandles() { close(); }
  void close() {
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (internet) InternetCloseHandle(internet);
    request = connection = internet = nullptr;
  }
};

GbkText agentFrom(const GbkText& headers) {
  if (findText(headers, "User-Agent:", {}, true) == -1) return httpTexts().winInetAgent;
  GbkText agent = trimSpaces(textBetween(headers + "\r\n", "User-Agent:", "\r\n"));
  // Another spelling, or no value: the text after the block's first colon.
  if (agent.empty()) agent = headerValue(headers);
  return agent;
}

void completeHeaderBlock(GbkText& block, const GbkText& url, const GbkText& cookies) {
  const HttpTexts& texts = httpTexts();
  if (block.empty()) block = texts.winInetAcceptLine;
  else if (findText(block, "Accept:") == -1) block += "\r\n" + texts.winInetAcceptLine;
  if (findText(block, "Referer:") == -1) block += "\r\n" + texts.winInetRefererPrefix + url;
  if (findText(block, "Accept-Language:") == -1) block += "\r\n" + texts.winInetLanguageLine;
  if (findText(block, "Content-Type:") == -1) block += "\r\n" + texts.winInetContentTypeLine;
  if (!cookies.empty()) {
    // A text that is already a whole Cookie line goes out as it is.
    block += findText(cookies, "Cookie:") != -1 ? "\r\n" + cookies : "\r\nCookie: " + cookies;
  }
}

// urlPath looks for the host from the URL's first byte, so a host that also occurs in
// the scheme ("h" in "http://h/p") would make the scheme's "//" the start of the path.
// The host stands right after the scheme; the path begins at the first "/" after it.
GbkText objectPath(const GbkText& url, const GbkText& host) {
  const GbkText scheme = lowerText(textLeft(url, 8));
  const int schemeEnd = scheme == "https://" ? 8 : (textLeft(scheme, 7) == "http://" ? 7 : 0);
  if (schemeEnd == 0 || findText(url, host, 1, true) > schemeEnd) return urlPathAfter(url, host);
  const int slash = findText(url, "/", schemeEnd + 1);
  return slash == -1 ? GbkText("/") : textMid(url, slash, textLength(url) - slash + 1);
}

GbkText cookiesSetBy(const GbkText& responseHeaders) {
  GbkText collected;
  for (const GbkText& line : splitText(responseHeaders, "\r\n")) {
    if (findText(line, "Set-Cookie") == -1) continue;
    const GbkText pair = findText(line, ";") == -1
                             ? replaceText(line, "Set-Cookie:", {}, {}, {}, false)
                             : textBetween(line, "Set-Cookie:", ";");
    collected += trimSpaces(pair) + "; ";
  }
  return collected.empty() ? collected : textLeft(collected, textLength(collected) - 2);
}

}  // namespace

ByteArray winInetRequest(const GbkText& url, std::optional<int> method,
                         std::optional<GbkText> data, GbkText* cookies, GbkText* newCookies,
                         GbkText* headers, GbkText* responseHeaders,
                         std::optional<bool> noRedirect, ByteArray* dataBytes,
                         std::optional<GbkText> proxy) {
  GbkText scratch[3];
  ByteArray scratchBytes;
  if (!newCookies) newCookies = &scratch[0];
  if (!headers) headers = &scratch[1];
  if (!responseHeaders) responseHeaders = &scratch[2];
  if (!dataBytes) dataBytes = &scratchBytes;

  // Nothing is thrown out of the routine: running out of memory is a failed call.
  try {
    int m = method.value_or(0);
    if (m < 0 || m > 2) m = 0;
    static const char* const verbs[] = {"GET", "POST", "HEAD"};
    const bool secure = lowerText(textLeft(url, 8)) == "https://";
    const GbkText agent = agentFrom(*headers);

    OpenHandles h;
    const GbkText proxyText = proxy.value_or(GbkText());
    if (proxyText.empty()) {
      h.internet = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    } else {
      // For an http URL the proxy serves plain http only.
      const GbkText proxyList = secure ? proxyText : "http=" + proxyText;
      h.internet = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxyList.c_str(), "", 0);
    }
    if (!h.internet) return {};

    const int port = urlPort(url);
    // A port that does not fit the call is a connection that cannot be opened, not
    // another port.
    if (port < 0 || port > 65535) return {};
    const GbkText host = urlHost(url);
    h.connection = InternetConnectA(h.internet, host.c_str(), INTERNET_PORT(port), nullptr,
                                    nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!h.connection) return {};

    std::uint32_t flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;
    if (cookies) flags |= INTERNET_FLAG_NO_COOKIES;
    if (noRedirect.value_or(false)) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
    flags |= secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    h.request = HttpOpenRequestA(h.connection, verbs[m], objectPath(url, host).c_str(), "HTTP/1.1",
                                 nullptr, nullptr, flags, 0);
    if (!h.request) return {};

    const GbkText cookieText = cookies ? *cookies : GbkText();
    completeHeaderBlock(*headers, url, cookieText);

    const void* optional = "";
    std::uint32_t optionalLength = 0;
    if (m != 0) {
      if (dataBytes->empty()) *dataBytes = textToBytes(data.value_or(GbkText()));
      optional = dataBytes->empty() ? nullptr : dataBytes->data();
      optionalLength = std::uint32_t(dataBytes->size());
    }
    // The URL stands in the Referer line and the cookies in the Cookie line: a control
    // byte in either would add a line of its own, so such a request is not sent at all.
    const bool sendable = header_lines::fitsOneLine(url) && header_lines::fitsOneLine(cookieText);
    if (sendable)
      HttpSendRequestA(h.request, headers->c_str(), std::uint32_t(headers->size()), optional,
                       optionalLength);

    BodyBuffer body;
    // A body that names its length is read into one piece of that size (a HEAD response
    // names the length of a body it does not have).
    std::uint32_t length = 0, lengthSize = sizeof length;
    if (sendable && m != 2 &&
        HttpQueryInfoA(h.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length,
                       &lengthSize, nullptr))
      body.expect(length, BodyBuffer::Form::bytes);
    bool kept = true;
    std::uint8_t spare[kReadSize];
    for (;;) {
      // At the limit a read still runs, into a spare buffer: only the body's end may come.
      const std::size_t room = std::min<std::size_t>(kReadSize, kMaxBodyBytes - body.size());
      std::uint8_t* into = room > 0 ? body.reserve(room) : spare;
      const std::size_t size = room > 0 ? room : kReadSize;
      if (room == 0) std::memset(spare, 0, size);
      std::uint32_t count = 0;
      const bool ok = InternetReadFile(h.request, into, std::uint32_t(size), &count);
      if (room == 0 && count > 0) {
        kept = false;  // more than one call keeps
        break;
      }
      if (room > 0) body.commit(count);
      if (!ok || count == 0) break;
    }

    *responseHeaders = GbkText(kHeaderBufferSize, ' ');
    if (kept) {
      std::uint32_t length = kHeaderBufferSize;
      HttpQueryInfoA(h.request, HTTP_QUERY_RAW_HEADERS_CRLF, responseHeaders->data(), &length,
                     nullptr);
      // The text ends at the terminating zero the query wrote.
      if (const auto zero = responseHeaders->find('\0'); zero != GbkText::npos)
        responseHeaders->resize(zero);
      *responseHeaders = replaceText(*responseHeaders, "set-cookie", "Set-Cookie", {}, {}, false);
    }
    h.close();

    // A body over the limit ends like a failed send: no body, no headers, no cookies.
    *newCookies = cookiesSetBy(*responseHeaders);
    if (cookies) *newCookies = mergeCookies(cookies, newCookies);
    return kept ? body.takeBytes() : ByteArray();
  } catch (...) {
    return {};
  }
}
