// The WinHTTP calls the key request uses, declared here and carried out over libcurl
// (platform/curl). Synchronous use only; texts are UTF-16.
//
// What each call does here:
// - WinHttpCrackUrl splits an http or https URL (checked with libcurl's URL API) and
//   points the record into the caller's text; anything else fails.
// - WinHttpOpen keeps the access type and the named-proxy list: "P" serves every scheme,
//   "http=P" or "https=P" one scheme only (entries split by ";" or blanks). No proxy is
//   taken from the environment.
// - WinHttpOpenRequest: the verb, the object name (blanks, control bytes and non-ASCII
//   characters go out %-escaped, the latter as UTF-8) and WINHTTP_FLAG_SECURE.
// - WinHttpSetTimeouts: the connection of each hop (TLS included) is bounded by the
//   connect time-out, plus the resolve time-out when a host name must be looked up (an IP
//   address needs none); the send and receive time-outs bound each wait for the peer to
//   take or give data. The whole exchange, from WinHttpSendRequest to the end of the body
//   and over every redirect, ends within the sum of the four time-outs whatever the peer
//   sends: a drip of bytes cannot keep it alive. 0 means no limit of our own (libcurl's
//   finite connect default remains), and then the whole exchange has no bound either.
// - WinHttpSetCredentials: Basic only, for the server (sent only to the first URL's
//   origin, not to a redirect target elsewhere) or for the proxy. Likewise the block's
//   Cookie, Authorization and Proxy-Authorization lines stay behind on a redirect to
//   another origin (scheme, host, port).
// - WinHttpSetOption: disabling cookies (no cookie engine at all), disabling redirects,
//   and the enable-feature option; redirects are otherwise followed, at most 10, never
//   from https to http (that redirect is then the response); a longer chain fails the
//   receive.
// - WinHttpAddRequestHeaders: the block's lines go out exactly, in order, encoded in
//   code page 936. A line without a name and colon, or with a control byte (a lone CR or
//   LF included) is refused and nothing of the block is added. With
//   WINHTTP_ADDREQ_FLAG_REPLACE a line replaces the lines of the same name that an
//   earlier call added. Besides these lines only Host, Content-Length and connection
//   handling are written.
// - WinHttpSendRequest fails when the request cannot be sent (unknown host, connection
//   refused, TLS peer not trusted, time-out); WinHttpReceiveResponse fails when no
//   response comes; a body that breaks off makes the next WinHttpReadData fail after the
//   bytes that did arrive were read (WinHttpQueryDataAvailable then reports a byte to
//   read, so the reader sees the failure).
// - WinHttpQueryHeaders knows WINHTTP_QUERY_RAW_HEADERS_CRLF: the final response's
//   status line and header lines, CR LF each, an empty line, a terminating zero unit,
//   converted from code page 936; and WINHTTP_QUERY_CONTENT_LENGTH with
//   WINHTTP_QUERY_FLAG_NUMBER: the final response's body length as a 32-bit number
//   (ERROR_WINHTTP_HEADER_NOT_FOUND when it names none or one beyond that range).
// - TLS peers are always verified.
#pragma once

#include <cstdint>

using HINTERNET = void*;
using INTERNET_PORT = std::uint16_t;

inline constexpr int INTERNET_SCHEME_HTTP = 1;
inline constexpr int INTERNET_SCHEME_HTTPS = 2;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr std::uint32_t WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
inline constexpr std::uint32_t WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
inline constexpr std::uint32_t WINHTTP_FLAG_SECURE = 0x00800000;

inline constexpr std::uint32_t WINHTTP_AUTH_TARGET_SERVER = 0;
inline constexpr std::uint32_t WINHTTP_AUTH_TARGET_PROXY = 1;
inline constexpr std::uint32_t WINHTTP_AUTH_SCHEME_BASIC = 1;

inline constexpr std::uint32_t WINHTTP_OPTION_DISABLE_FEATURE = 63;
inline constexpr std::uint32_t WINHTTP_OPTION_ENABLE_FEATURE = 79;
inline constexpr std::uint32_t WINHTTP_DISABLE_COOKIES = 1;
inline constexpr std::uint32_t WINHTTP_DISABLE_REDIRECTS = 2;
inline constexpr std::uint32_t WINHTTP_ENABLE_SSL_REVOCATION = 1;

inline constexpr std::uint32_t WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr std::uint32_t WINHTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

inline constexpr std::uint32_t WINHTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr std::uint32_t WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr std::uint32_t WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Error codes the calls leave for WinHttpGetLastError.
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_WINHTTP_TIMEOUT = 12002;
inline constexpr std::uint32_t ERROR_WINHTTP_INVALID_URL = 12005;
inline constexpr std::uint32_t ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
inline constexpr std::uint32_t ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
inline constexpr std::uint32_t ERROR_WINHTTP_INVALID_OPTION = 12009;
inline constexpr std::uint32_t ERROR_WINHTTP_CANNOT_CONNECT = 12029;
inline constexpr std::uint32_t ERROR_WINHTTP_CONNECTION_ERROR = 12030;
inline constexpr std::uint32_t ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
inline constexpr std::uint32_t ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr std::uint32_t ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
inline constexpr std::uint32_t ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr std::uint32_t ERROR_WINHTTP_REDIRECT_FAILED = 12156;
inline constexpr std::uint32_t ERROR_WINHTTP_SECURE_FAILURE = 12175;

// The parts of a URL. Pointers point into the cracked text; a length of -1 (as
// 0xFFFFFFFF) before the call asks for that part, 0 leaves it alone.
struct URL_COMPONENTS {
  std::uint32_t dwStructSize;
  char16_t* lpszScheme;
  std::uint32_t dwSchemeLength;
  int nScheme;
  char16_t* lpszHostName;
  std::uint32_t dwHostNameLength;
  INTERNET_PORT nPort;
  char16_t* lpszUserName;
  std::uint32_t dwUserNameLength;
  char16_t* lpszPassword;
  std::uint32_t dwPasswordLength;
  char16_t* lpszUrlPath;
  std::uint32_t dwUrlPathLength;
  char16_t* lpszExtraInfo;
  std::uint32_t dwExtraInfoLength;
};

bool WinHttpCheckPlatform();
bool WinHttpCrackUrl(const char16_t* url, std::uint32_t length, std::uint32_t flags,
                     URL_COMPONENTS* components);
HINTERNET WinHttpOpen(const char16_t* agent, std::uint32_t accessType, const char16_t* proxyName,
                      const char16_t* proxyBypass, std::uint32_t flags);
HINTERNET WinHttpConnect(HINTERNET session, const char16_t* serverName, INTERNET_PORT port,
                         std::uint32_t reserved);
HINTERNET WinHttpOpenRequest(HINTERNET connection, const char16_t* verb,
                             const char16_t* objectName, const char16_t* version,
                             const char16_t* referrer, const char16_t** acceptTypes,
                             std::uint32_t flags);
bool WinHttpSetTimeouts(HINTERNET request, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout);
bool WinHttpSetCredentials(HINTERNET request, std::uint32_t authTargets,
                           std::uint32_t authScheme, const char16_t* userName,
                           const char16_t* password, void* params);
bool WinHttpSetOption(HINTERNET handle, std::uint32_t option, const void* buffer,
                      std::uint32_t bufferLength);
// `length` in characters; -1 (as 0xFFFFFFFF) reads to the terminating zero.
bool WinHttpAddRequestHeaders(HINTERNET request, const char16_t* headers, std::uint32_t length,
                              std::uint32_t modifiers);
bool WinHttpSendRequest(HINTERNET request, const char16_t* headers, std::uint32_t headersLength,
                        const void* optional, std::uint32_t optionalLength,
                        std::uint32_t totalLength, std::uintptr_t context);
bool WinHttpReceiveResponse(HINTERNET request, void* reserved);
bool WinHttpQueryDataAvailable(HINTERNET request, std::uint32_t* available);
bool WinHttpReadData(HINTERNET request, void* buffer, std::uint32_t toRead, std::uint32_t* read);
// `bufferLength` in bytes. Too small a buffer (or none) fails with
// ERROR_INSUFFICIENT_BUFFER and leaves the bytes needed, terminator included.
bool WinHttpQueryHeaders(HINTERNET request, std::uint32_t infoLevel, const char16_t* name,
                         void* buffer, std::uint32_t* bufferLength, std::uint32_t* index);
bool WinHttpCloseHandle(HINTERNET handle);

// The calling thread's error code of the last call that failed.
std::uint32_t WinHttpGetLastError();

// Live handles of the process (tests check that none is left open).
int winHttpOpenHandleCount();
