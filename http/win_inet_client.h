// One HTTP request through WinInet: GET, POST or HEAD with a default header block, the
// whole body read, the raw response headers and the cookies the response sets.
//
// Texts are GBK and reach WinInet byte for byte. In-arguments not given take their
// defaults; an out or in/out argument given as null is worked on in a scratch variable of
// the routine. `cookies` is the one argument whose being given changes what happens:
// given (even empty), the process cookie store is left out of the request and its
// response, a Cookie line carries the text, and the response's cookies are merged into
// it; not given, the process cookie store sends and records cookies.
//
// Failures are seen only as an empty body. When the Internet handle, the connection or
// the request cannot be opened, nothing is written. When the send fails (no such host,
// nothing listening, no response, a time-out, a redirect loop), `headers` and
// `dataBytes` have been written, `responseHeaders` is 5000 spaces and `newCookies` is
// empty (or the merge of `cookies` with nothing).
//
// Hostile peers and callers:
// - A call keeps at most kMaxBodyBytes (64 MiB, http/body_buffer.h) of body. A longer
//   body ends the call as a failed send does: empty body, `responseHeaders` 5000 spaces,
//   no new cookies. Memory: a body that names its length is read into the result at once
//   and held once; one that names none comes in blocks, gathered at its end (twice its
//   size for that moment).
// - The whole call ends within the platform's connect time-out plus twice its data
//   time-out (3 minutes; platform/wininet/win_inet.h) whatever the peer sends, redirects
//   included.
// - A `url` (which the Referer line carries) or `cookies` text with a control byte would
//   add a header line of its own: the request is then not sent, as if the send failed.
//   The platform refuses such bytes in `headers` the same way.
// - On a redirect to another origin the block's Cookie, Authorization and
//   Proxy-Authorization lines are not sent.
// - Nothing is thrown: running out of memory ends the call with an empty body.
//
// Runs wholly on the calling thread; every handle it opens is closed before it returns.
#pragma once

#include <optional>

#include "platform/text/gbk_text.h"

// url: the whole URL; host, port and path come from urlHost, urlPort and urlPath.
// method: 0 GET, 1 POST, 2 HEAD, anything else GET.
// data: the body of a POST or HEAD when `dataBytes` is empty; a GET sends no body.
// cookies (in/out): cookie text to send, "a=1; b=2", or a whole "Cookie: ..." line.
// newCookies (out): the name=value pairs of the response's Set-Cookie lines, joined by
//   "; "; when `cookies` was given, merged with it, and `cookies` holds the merge too.
// headers (in/out): extra lines separated by CR LF, without a trailing CR LF; receives
//   the block that was sent. A User-Agent line in it also gives the agent.
// responseHeaders (out): status line and header lines, CR LF each, then an empty line;
//   every "set-cookie" spelled "Set-Cookie"; 5000 spaces when they could not be read or
//   need 5000 bytes or more.
// noRedirect: a redirect response is not followed but returned.
// dataBytes (in/out): the body of a POST or HEAD; set from `data` when empty.
// proxy: "host:port"; for an http URL it serves plain http only.
// Gives the body bytes exactly as received.
ByteArray winInetRequest(const GbkText& url, std::optional<int> method = {},
                         std::optional<GbkText> data = {}, GbkText* cookies = nullptr,
                         GbkText* newCookies = nullptr, GbkText* headers = nullptr,
                         GbkText* responseHeaders = nullptr, std::optional<bool> noRedirect = {},
                         ByteArray* dataBytes = nullptr, std::optional<GbkText> proxy = {});
