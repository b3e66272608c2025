// The WinInet calls the service request uses (ANSI entry points), declared here and
// carried out over libcurl (platform/curl). Synchronous use only; texts are byte strings
// that go to the wire as they are (the program's are GBK).
//
// What each call does here:
// - InternetOpenA keeps the agent, the access type and the proxy list. The list takes
//   entries separated by ";" or blanks: "P" serves every scheme, "http=P" or "https=P"
//   one scheme only (P is host:port, optionally with "http://" in front). The bypass
//   list names hosts that go direct (same separators; "<local>" is not understood and is
//   ignored). No proxy is ever taken from the environment. Flags must be 0 (no
//   asynchronous mode).
// - InternetConnectA keeps the host and port (0: the scheme's default). Only
//   INTERNET_SERVICE_HTTP, without user name or password. A host that is not a plain
//   DNS name or IP literal (letters, digits, "-", ".", "_", or an IPv6 literal) fails.
// - HttpOpenRequestA: the verb (null: GET), the object (null or empty: "/"; blanks,
//   control bytes and bytes of 0x80 and above go out %-escaped), the version (null or
//   "HTTP/1.1"), an optional referrer and accept types, and the flags:
//   - INTERNET_FLAG_SECURE: https; the peer's certificate and host name are verified;
//   - INTERNET_FLAG_NO_COOKIES: the process cookie store is left out, both ways;
//   - INTERNET_FLAG_NO_AUTO_REDIRECT: a redirect response is the response;
//   - INTERNET_FLAG_RELOAD, INTERNET_FLAG_NEED_FILE: accepted; there is no cache, so
//     every response comes from the server;
//   - INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS: accepted; a redirect from http to https
//     is always followed (nobody is asked).
//   Redirects are otherwise followed, at most 10 (a longer chain fails the send), never
//   from https to plain http (that redirect is then the response). POST becomes GET on
//   301, 302 and 303.
// - HttpSendRequestA sends the request and waits for the final response's headers; it
//   fails when the request cannot go out (unknown host, connection refused, TLS peer
//   not trusted, time-out) or no response comes. The header block is CR LF separated
//   lines (length -1: up to the terminating zero); empty lines are skipped. A line
//   without a token name and colon, with a control byte other than TAB (a lone CR or LF
//   included), or naming Host, Content-Length or Transfer-Encoding (those are ours) makes
//   the send fail before anything goes out. With the cookie store in use, the block's
//   Cookie lines and the store's cookies go out on one Cookie line. On a redirect to
//   another origin (scheme, host, port) the block's cookies, Authorization and
//   Proxy-Authorization lines are not sent.
//   Besides the block only Host, Content-Length (when there is data, or for POST),
//   connection handling and one User-Agent line with the agent are written; a
//   User-Agent line in the block takes the agent's place. The agent is cut at its first
//   control byte (CR and LF included) so that it stays one header line; an empty agent
//   writes no line.
// - InternetReadFile hands out at most the asked size of the body per call; 0 bytes
//   read (and true) once the body is complete. A body that breaks off, or a wait for
//   data beyond the time-out, fails the read after the bytes that did arrive were read.
// - HttpQueryInfoA knows HTTP_QUERY_RAW_HEADERS_CRLF: the final response's status line
//   and header lines, CR LF each, then an empty line, and a terminating zero. When that
//   does not fit the buffer, it fails, leaves the buffer untouched and sets the length
//   to the bytes needed, terminator included. On success the length is the text's,
//   without the terminator. HTTP_QUERY_CONTENT_LENGTH with HTTP_QUERY_FLAG_NUMBER gives
//   the final response's body length as a 32-bit number; it fails when none is named.
// - InternetCloseHandle frees the handle; an open transfer is dropped.
//
// Time-outs: nothing here is ever endless. Name lookup and connecting (TLS included) of
// each hop are bounded by kWinInetConnectTimeout, and each wait for the peer to take or
// give data by kWinInetDataTimeout. The whole exchange, from HttpSendRequestA to the end
// of the body and over every redirect, ends within kWinInetConnectTimeout plus twice
// kWinInetDataTimeout (3 minutes) whatever the peer sends: a drip of bytes cannot keep it
// alive. A send that runs out of it fails; a body that does fails the next read.
//
// The process cookie store: one libcurl cookie engine for the whole process, shared by
// every request without INTERNET_FLAG_NO_COOKIES and safe across threads. libcurl's
// rules apply: host-only and domain cookies, paths, expiry, Secure (loopback counts as
// a secure origin, as in browsers). Cookies live until they expire or the process ends.
#pragma once

#include <chrono>
#include <cstdint>

using HINTERNET = void*;
using INTERNET_PORT = std::uint16_t;

inline constexpr std::uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr std::uint32_t INTERNET_SERVICE_HTTP = 3;

inline constexpr std::uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr std::uint32_t INTERNET_FLAG_NEED_FILE = 0x00000010;
inline constexpr std::uint32_t INTERNET_FLAG_NO_COOKIES = 0x00080000;
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr std::uint32_t INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000;

inline constexpr std::uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr std::uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr std::uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr std::chrono::milliseconds kWinInetConnectTimeout{60000};
inline constexpr std::chrono::milliseconds kWinInetDataTimeout{60000};

HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType, const char* proxy,
                        const char* proxyBypass, std::uint32_t flags);
HINTERNET InternetConnectA(HINTERNET internet, const char* serverName, INTERNET_PORT port,
                           const char* userName, const char* password, std::uint32_t service,
                           std::uint32_t flags, std::uintptr_t context);
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* objectName,
                           const char* version, const char* referrer, const char** acceptTypes,
                           std::uint32_t flags, std::uintptr_t context);
// `headersLength` in bytes; -1 (as 0xFFFFFFFF) reads to the terminating zero.
bool HttpSendRequestA(HINTERNET request, const char* headers, std::uint32_t headersLength,
                      const void* optional, std::uint32_t optionalLength);
bool InternetReadFile(HINTERNET request, void* buffer, std::uint32_t toRead,
                      std::uint32_t* read);
bool HttpQueryInfoA(HINTERNET request, std::uint32_t infoLevel, void* buffer,
                    std::uint32_t* bufferLength, std::uint32_t* index);
bool InternetCloseHandle(HINTERNET handle);

// Live handles of the process (tests check that none is left open).
int winInetOpenHandleCount();

// Tests only; the program never calls these.
// Replaces the two time-outs above for requests sent from now on.
void setWinInetTestTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds data);
// Empties the process cookie store.
void clearWinInetCookieStoreForTest();
