#include "http/win_http_client.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "http/body_buffer.h"
#include "http/code_page_text.h"
#include "http/header_lines.h"
#include "http/cookies.h"
#include "http/http_texts.h"
#include "platform/com/com_apartment.h"
#include "platform/codepage/code_page.h"
#include "platform/com/com_object.h"
#include "platform/events/process_events.h"
#include "script/reg_exp_matcher.h"

namespace {

constexpr char kUserAgentLine[] =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";

struct DefaultLine {
  const char* line;
  const char* marker;
  bool ignoreCase;
};
// Appended in this order, each only when the block has no marker of it yet.
constexpr DefaultLine kDefaultLines[] = {
    {kUserAgentLine, "User-Agent: ", true},
    {"Accept: text/html, application/xhtml+xml, */*", "Accept: ", true},
    {"Accept-Encoding: gbk, GB2312", "Accept-Encoding: ", true},
    {"Accept-Language: zh-cn", "Accept-Language: ", true},
    {"Content-Type: application/x-www-form-urlencoded", "Content-Type:", false},
    {"Cache-Control: no-cache", "Cache-Control: ", true},
};

constexpr char kCharsetPattern[] = "<meta.+?charset=[^\\w]?([-\\w]+)";

// As toWide gives them: the text ends at its first zero byte.
std::u16string wideOf(const GbkText& text) { return gbkToUtf16(std::string_view(text.c_str())); }

GbkText textOfUnits(std::u16string_view units) {
  ByteArray wide(units.size() * 2);
  if (!wide.empty()) std::memcpy(wide.data(), units.data(), wide.size());
  return fromWide(wide);
}

GbkText headerBlock(const GbkText& headers, const GbkText& cookies) {
  GbkText block = headers.empty() ? GbkText() : headers + "\r\n";
  for (const DefaultLine& d : kDefaultLines) {
    if (findText(block, d.marker, {}, d.ignoreCase) == -1) block += std::string(d.line) + "\r\n";
  }
  if (!cookies.empty() && findText(block, "Cookie: ", {}, true) == -1)
    block += "Cookie: " + cookies + "\r\n";
  return block;
}

// The handles of one call, closed most recent first whatever path the call takes.
struct OpenHandles {
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  ~OpenHandles() { close(); }
  void close() {
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
    request = connection = session = nullptr;
  }
};

// The decoded text is read a piece at a time, so that the page never stands whole in
// UTF-16 beside its bytes and its GBK text.
constexpr std::int32_t kPieceUnits = 1 << 16;

// The longest text a page of kMaxBodyBytes can decode to: a byte gives at most two
// UTF-16 units, a unit at most two GBK bytes.
constexpr std::size_t kMaxDecodedBytes = 4 * kMaxBodyBytes;

// The GBK form of `units`; a high surrogate at the end waits in `pending` for the next
// piece, so that a pair split between pieces converts as one character.
GbkText gbkOf(std::u16string_view units, std::u16string& pending) {
  if (!pending.empty()) {
    pending.append(units);
    units = pending;
  }
  std::u16string keep;
  if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
    keep.assign(1, units.back());
    units.remove_suffix(1);
  }
  GbkText gbk = utf16ToGbk(units);
  pending = std::move(keep);
  return gbk;
}

// Nothing when no stream object can be made: the text then stays as it is, and `body`
// is left to the caller. Otherwise the stream takes the body.
std::optional<GbkText> decodeFromCharset(ByteArray& body, const GbkText& charset) {
  ComObjectHolder stream;
  if (!comCreate(stream, "Adodb.Stream")) return std::nullopt;
  VariantValue bytes = VariantValue::fromBytes(std::move(body));
  comSetProperty(stream, "Type", 1);
  comSetProperty(stream, "Mode", 3);
  comCall(stream, "Open");
  comCall(stream, "Write", bytes);
  variantClear(bytes);  // the stream holds its own copy
  comSetProperty(stream, "Position", 0);
  comSetProperty(stream, "Type", 2);
  comSetProperty(stream, "Charset", charset);
  // Pieces of GBK text in blocks, gathered once the stream has let go of the bytes.
  BodyBuffer text(kMaxDecodedBytes);
  std::u16string pending;
  for (;;) {
    const VariantValue piece = comCallVariant(stream, "ReadText", kPieceUnits);
    if (piece.kind() != VariantValue::Kind::text || piece.wideValue().empty()) break;
    const GbkText gbk = gbkOf(piece.wideValue(), pending);
    text.append(gbk.data(), gbk.size());
  }
  const GbkText last = utf16ToGbk(pending);
  text.append(last.data(), last.size());
  comCall(stream, "Close");
  comClear(stream);
  return text.takeText();
}

}  // namespace

GbkText readWinHttpResponse(HINTERNET request, BodyBuffer& body, RegExpMatcher& matcher,
                            GbkText* cookies, GbkText* newCookies, GbkText* responseHeaders,
                            GbkText* location, GbkText* statusText, ByteArray* bodyBytes) {
  // Ask for the size, then read into a buffer of that size.
  std::uint32_t size = 0, index = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, &index);
  ByteArray buffer(size, 0);
  index = 0;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, buffer.data(), &size,
                           &index))
    return {};

  GbkText raw = fromWide(buffer);
  const int lineEnd = findText(raw, "\r\n", 10);
  *statusText = (lineEnd == -1 || textLength(raw) < 10) ? GbkText() : textMid(raw, 10, lineEnd - 10);
  raw = replaceText(raw, "Set-Cookie", "Set-Cookie", {}, {}, false);
  *responseHeaders = raw;

  GbkText collected;
  for (const GbkText& line : splitText(raw, "\r\n")) {
    if (findText(line, "Set-Cookie") != -1) {
      GbkText entry = findText(line, ";") != -1
                          ? textBetween(line, "Set-Cookie:", ";")
                          : replaceText(line, "Set-Cookie:", {}, {}, {}, false);
      collected += trimSpaces(entry) + "; ";
    }
    if (compareText(textLeft(line, 10), "Location: ", false) == 0)
      *location = textMid(line, 11, textLength(line) - 10);
    processEvents();
  }
  *newCookies = collected.empty() ? GbkText() : textLeft(collected, textLength(collected) - 2);
  if (cookies) mergeCookies(cookies, newCookies);

  // The body is held once: as the text itself when neither its bytes nor a re-decoding
  // need them, else as bytes beside the text. The charset is looked for in the text's
  // first 1024 bytes, before the body is taken.
  GbkText head = body.head(1024);
  head.resize(std::strlen(head.c_str()));
  CoInitialize();
  GbkText charset;
  if (matcher.regexExecute(kCharsetPattern, textLeft(head, 1024)))
    charset = matcher.regexSubMatch(1, 1);
  const bool redecode = !charset.empty() && charset != "gbk" && charset != "gb2312";

  GbkText text;
  if (!redecode) {
    text = body.takeText();
    if (bodyBytes) *bodyBytes = ByteArray(text.begin(), text.end());
    text.resize(std::strlen(text.c_str()));  // the text ends at the body's first zero byte
  } else {
    ByteArray bytes = body.takeBytes();
    if (bodyBytes) *bodyBytes = bytes;
    std::optional<GbkText> decoded = decodeFromCharset(bytes, charset);
    text = decoded ? std::move(*decoded) : toText(bytes);
  }
  if (!charset.empty()) processEvents();
  CoUninitialize();
  return text;
}

GbkText winHttpRequest(const GbkText& url, std::optional<int> method, std::optional<GbkText> data,
                       GbkText* cookies, GbkText* newCookies, std::optional<GbkText> headers,
                       GbkText* responseHeaders, std::optional<bool> noRedirect,
                       std::optional<GbkText> userName, std::optional<GbkText> password,
                       std::optional<GbkText> proxy, std::optional<GbkText> proxyUserName,
                       std::optional<GbkText> proxyPassword, std::optional<int> timeoutSeconds,
                       GbkText* location, GbkText* statusText, ByteArray* bodyBytes) {
  GbkText scratch[5];
  if (!newCookies) newCookies = &scratch[0];
  if (!responseHeaders) responseHeaders = &scratch[1];
  if (!location) location = &scratch[2];
  if (!statusText) statusText = &scratch[3];
  const bool wantsBodyBytes = bodyBytes != nullptr;  // a copy nobody reads is not made
  const GbkText cookieText = cookies ? *cookies : GbkText();

  RegExpMatcher matcher;  // holds this call's COM pair
  GbkText result;
  OpenHandles h;
  auto failure = [&](int number) {
    *statusText = winHttpFailureText(number);
    return GbkText();
  };

  // Nothing is thrown out of the routine: running out of memory is a failed read.
  try {
  result = [&]() -> GbkText {
    if (!WinHttpCheckPlatform()) return failure(700);
    processEvents();

    const std::u16string wideUrl = wideOf(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = 60;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
        parts.dwExtraInfoLength = 0xFFFFFFFF;
    if (wideUrl.empty() || !WinHttpCrackUrl(wideUrl.c_str(), std::uint32_t(wideUrl.size()), 0, &parts))
      return failure(701);
    processEvents();

    const GbkText hostText = textOfUnits({parts.lpszHostName, parts.dwHostNameLength});
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    std::u16string object = u"/";
    if (parts.dwUrlPathLength >= 1) {
      object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
      object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    }

    const GbkText proxyText = proxy.value_or(GbkText());
    std::u16string proxyName;
    std::uint32_t access = WINHTTP_ACCESS_TYPE_NO_PROXY;
    if (!proxyText.empty()) {
      access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      proxyName = wideOf(secure ? proxyText : "http=" + proxyText);
    }
    h.session = WinHttpOpen(nullptr, access, proxyText.empty() ? nullptr : proxyName.c_str(),
                            nullptr, 0);
    if (!h.session) return failure(702);
    processEvents();

    h.connection = WinHttpConnect(h.session, wideOf(hostText).c_str(), parts.nPort, 0);
    if (!h.connection) return failure(703);
    processEvents();

    static const char16_t* const verbs[] = {u"GET", u"POST", u"HEAD", u"PUT"};
    const int m = method.value_or(0);
    const char16_t* verb = (m >= 0 && m <= 3) ? verbs[m] : u"GET";
    h.request = WinHttpOpenRequest(h.connection, verb, object.c_str(), nullptr, nullptr, nullptr,
                                   secure ? WINHTTP_FLAG_SECURE : 0);
    if (!h.request) return failure(704);
    processEvents();

    const int seconds = timeoutSeconds.value_or(0);
    // Beyond the int range of milliseconds the longest time-out is taken.
    const int t = seconds > 0 ? (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000) : 30000;
    if (!WinHttpSetTimeouts(h.request, t, t, t, t)) return failure(705);
    processEvents();

    const GbkText user = userName.value_or(GbkText()), pass = password.value_or(GbkText());
    if (!user.empty() && !pass.empty() &&
        !WinHttpSetCredentials(h.request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                               wideOf(user).c_str(), wideOf(pass).c_str(), nullptr))
      return failure(707);
    const GbkText proxyUser = proxyUserName.value_or(GbkText());
    const GbkText proxyPass = proxyPassword.value_or(GbkText());
    if (!proxyUser.empty() && !proxyPass.empty() &&
        !WinHttpSetCredentials(h.request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                               wideOf(proxyUser).c_str(), wideOf(proxyPass).c_str(), nullptr))
      return failure(707);
    processEvents();

    const std::uint32_t cookieOption =
        cookies ? WINHTTP_OPTION_ENABLE_FEATURE : WINHTTP_OPTION_DISABLE_FEATURE;
    const std::uint32_t cookieValue = cookies ? WINHTTP_ENABLE_SSL_REVOCATION : WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(h.request, cookieOption, &cookieValue, 4)) return failure(708);
    if (noRedirect.value_or(false)) {
      const std::uint32_t value = WINHTTP_DISABLE_REDIRECTS;
      if (!WinHttpSetOption(h.request, WINHTTP_OPTION_DISABLE_FEATURE, &value, 4))
        return failure(709);
    }
    processEvents();

    // No caller's text may add a line or cut the block short.
    const GbkText blockText = headerBlock(headers.value_or(GbkText()), cookieText);
    if (!header_lines::fitsOneLine(cookieText) || !header_lines::breaksOnlyAtLineEnds(blockText))
      return failure(710);
    const std::u16string block = wideOf(blockText);
    if (!WinHttpAddRequestHeaders(h.request, block.c_str(), std::uint32_t(block.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      return failure(710);
    processEvents();

    const ByteArray bytes = textToBytes(data.value_or(GbkText()));
    const auto n = std::uint32_t(bytes.size());
    if (!WinHttpSendRequest(h.request, nullptr, 0, bytes.empty() ? nullptr : bytes.data(), n, n, 0))
      return failure(711);
    processEvents();

    if (!WinHttpReceiveResponse(h.request, nullptr)) return failure(712);
    processEvents();

    BodyBuffer body;
    // A body that names its length is read into one piece of that size (a HEAD response
    // names the length of a body it does not have).
    std::uint32_t length = 0, lengthSize = sizeof length;
    if (verb != verbs[2] &&
        WinHttpQueryHeaders(h.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            nullptr, &length, &lengthSize, nullptr))
      body.expect(length, BodyBuffer::Form::text);
    for (;;) {
      std::uint32_t available = 0;
      if (!WinHttpQueryDataAvailable(h.request, &available) || available < 1) break;
      std::uint8_t* room = body.reserve(available);
      if (!room) return failure(713);  // more than one call keeps
      std::uint32_t read = 0;
      if (!WinHttpReadData(h.request, room, available, &read)) {
        *statusText = winHttpFailureText(713);
        break;
      }
      body.commit(read);
    }
    processEvents();

    return readWinHttpResponse(h.request, body, matcher, cookies, newCookies, responseHeaders,
                               location, statusText, wantsBodyBytes ? bodyBytes : nullptr);
  }();
  } catch (...) {
    result.clear();
    try {
      *statusText = winHttpFailureText(713);
    } catch (...) {
    }
  }
  h.close();
  matcher.regexDestroy();
  processEvents();
  return result;
}
