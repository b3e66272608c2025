// One HTTP request through WinHTTP, and the handling of its response.
//
// Texts are GBK. In-arguments not given take their defaults; an out or in/out argument
// given as null is written into a scratch variable of the routine. `cookies` is the one
// argument whose being given changes what happens: given, WinHTTP keeps cookies for the
// call's redirects and the response's cookies are merged into it; not given, WinHTTP
// handles no cookies at all.
//
// A failed step writes its numbered message ("700 ...!" to "713 ...!") into `statusText`
// and, for every step but the body read (713), ends the call with an empty result and no
// other out argument touched. A failed body read goes on with the bytes that arrived;
// when the response headers can then be read, the status text replaces the message.
//
// Hostile peers and callers:
// - A call keeps at most kMaxBodyBytes (64 MiB, http/body_buffer.h) of body. A longer
//   body writes 713 and ends the call like the other failures: empty result, no other out
//   argument touched. Memory: a body that names its length is read into its text at once
//   and held once (twice, for a moment at its end, when it names none); `bodyBytes`, when
//   given, is a second copy; a page re-decoded holds its bytes and its decoded text side
//   by side, never its whole UTF-16 form (about twice the body at the peak).
// - The whole call ends within the sum of its four time-outs (4 x `timeoutSeconds`, 2
//   minutes by default) whatever the peer sends, redirects included; a connection to an IP
//   address is bounded by the connect time-out alone.
// - A header block that would carry a control byte other than its CR LF line breaks (a
//   zero byte included), or a `cookies` text with any control byte, is refused with 710
//   before anything is sent.
// - On a redirect to another origin the block's Cookie, Authorization and
//   Proxy-Authorization lines, and the server credentials, are not sent.
// - Nothing is thrown: running out of memory ends the call with 713 and an empty result.
//
// Runs wholly on the calling thread; initialises COM there for the length of the call.
#pragma once

#include <optional>

#include "platform/text/gbk_text.h"
#include "platform/winhttp/win_http.h"

class BodyBuffer;
class RegExpMatcher;

// method: 0 GET, 1 POST, 2 HEAD, 3 PUT, anything else GET. `data` goes out as the body
// whatever the method. `headers`: extra lines separated by CR LF, no trailing line break.
// `proxy`: "host:port"; `timeoutSeconds` below 1 means 30 seconds.
// Gives the body as text (re-decoded when an HTML page declares a charset other than
// "gbk" or "gb2312"), or empty text after a failure.
GbkText winHttpRequest(const GbkText& url, std::optional<int> method = {},
                       std::optional<GbkText> data = {}, GbkText* cookies = nullptr,
                       GbkText* newCookies = nullptr, std::optional<GbkText> headers = {},
                       GbkText* responseHeaders = nullptr, std::optional<bool> noRedirect = {},
                       std::optional<GbkText> userName = {}, std::optional<GbkText> password = {},
                       std::optional<GbkText> proxy = {}, std::optional<GbkText> proxyUserName = {},
                       std::optional<GbkText> proxyPassword = {},
                       std::optional<int> timeoutSeconds = {}, GbkText* location = nullptr,
                       GbkText* statusText = nullptr, ByteArray* bodyBytes = nullptr);

// The second half of a request, once its response is in and the body read: raw headers,
// status text, cookies, Location, body bytes, and the body as text. `cookies` null means
// not given, `bodyBytes` null that the bytes are not wanted; the other out arguments must
// not be null. Empty text, and nothing written, when the raw headers cannot be read. The
// body is taken from `body`.
GbkText readWinHttpResponse(HINTERNET request, BodyBuffer& body, RegExpMatcher& matcher,
                            GbkText* cookies, GbkText* newCookies, GbkText* responseHeaders,
                            GbkText* location, GbkText* statusText, ByteArray* bodyBytes);
