/*
 * Carries out synchronous WinHTTP-style calls on top of libcurl transfers. Sessions, connections
 * and requests are heap objects kept in one process-wide handle registry, looked up by handle and
 * kind, and each failing call leaves its code in a per-thread error slot. A session holds the
 * proxy settings and a cookie share. Connections and requests hold the same session state through
 * a shared pointer. A request gathers its URL, headers, time-outs and credentials while open;
 * WinHttpSendRequest builds a Transfer from them, and later calls only wait on that transfer.
 * Requests move open → sent → received, or to failed; setters need open, and readers need
 * received.
 */
#include "platform/winhttp/win_http.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/curl/curl_transfer.h"
#include "platform/curl/handle_registry.h"
#include "platform/curl/wire_text.h"

namespace {

// Each thread sees only its own calls' failures. Successful calls never reset it, so it is only
// meaningful right after a call returned false or null.
thread_local std::uint32_t lastError = 0;

// Lets a failing path record its code and return false in one statement.
bool failWith(std::uint32_t error) {
  lastError = error;
  return false;
}
// The same for calls that return a handle.
HINTERNET noHandle(std::uint32_t error) {
  lastError = error;
  return nullptr;
}

// ---- handles ---------------------------------------------------------------------

enum class Kind { session, connection, request };
using Handle = curl_support::RegisteredHandle<Kind>;

curl_support::HandleRegistry<Kind>& registry() {
  static auto* live = new curl_support::HandleRegistry<Kind>;  // outlives static destruction
  return *live;
}

template <class T>
HINTERNET enter(std::unique_ptr<T> handle) {
  return registry().enter(std::move(handle));
}

// Returns null when the handle is unknown or is of another kind, and records which of the two it
// was. Callers only test for null and return, leaving this code in place.
template <class T>
T* find(HINTERNET handle, Kind kind) {
  using Lookup = curl_support::HandleRegistry<Kind>::Lookup;
  Lookup outcome;
  T* found = registry().find<T>(handle, kind, &outcome);
  if (outcome == Lookup::unknown) lastError = ERROR_INVALID_HANDLE;
  if (outcome == Lookup::wrongKind) lastError = ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
  return found;
}

// The session's cookies, shared by its requests when they keep cookies.
struct CookieShare {
  // Created in the member initializer, so the constructor body can already set options on it.
  CURLSH* share = curl_share_init();
  std::mutex mutex;
  // One mutex serves every lock request, which is enough because cookies are the only data shared.
  // USERDATA is this object's address. The object holds a mutex and cannot be moved, and it lives
  // inside a heap SessionState, so that address stays valid.
  CookieShare() {
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CookieShare::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CookieShare::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  }
  ~CookieShare() { curl_share_cleanup(share); }
  static void lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<CookieShare*>(self)->mutex.lock();
  }
  static void unlock(CURL*, curl_lock_data, void* self) {
    static_cast<CookieShare*>(self)->mutex.unlock();
  }
};

// Owned jointly by the session and every connection and request made from it. A request therefore
// keeps its proxy settings and cookie share even after its session handle is closed.
struct SessionState {
  // A hop uses proxyHttp or proxyHttps by its own scheme and falls back to proxyAll when that is
  // empty.
  std::string proxyAll, proxyHttp, proxyHttps;  // host:port, empty = direct
  std::string noProxy;
  CookieShare cookies;
};

struct Session : Handle {
  Session() : Handle(Kind::session) {}
  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
};

struct Connection : Handle {
  Connection() : Handle(Kind::connection) {}
  std::shared_ptr<SessionState> session;
  std::string host;  // UTF-8
  INTERNET_PORT port = 0;
};

struct HeaderLine {
  std::string name;  // lower case, for replacing
  std::string line;  // as it goes out
};

struct Request : Handle {
  Request() : Handle(Kind::request) {}
  // Setters require open. WinHttpSendRequest moves to sent or failed, and WinHttpReceiveResponse
  // moves to received or failed. Failed is never left.
  enum class State { open, sent, received, failed } state = State::open;
  std::shared_ptr<SessionState> session;
  std::string url;  // scheme://host:port/object
  curl_support::UrlOrigin origin;
  std::string verb;
  bool secure = false;
  // Zero means no limit of our own. Send and receive start at 30000 ms until WinHttpSetTimeouts
  // changes them.
  int resolveMs = 0, connectMs = 0, sendMs = 30000, receiveMs = 30000;
  std::string user, password, proxyUser, proxyPassword;
  bool serverCredentials = false, proxyCredentials = false;
  bool noCookies = false, noRedirects = false, checkRevocation = false;
  std::vector<HeaderLine> headers;
  // Set only by WinHttpSendRequest. The later calls dereference it only in the sent or received
  // state, which can only be reached after it was made.
  std::unique_ptr<curl_support::Transfer> transfer;
};

// ---- text ---------------------------------------------------------------------------

std::u16string_view wideView(const char16_t* text, std::uint32_t length) {
  if (!text) return {};
  if (length == std::numeric_limits<std::uint32_t>::max() || length == 0)
    return std::u16string_view(text);
  return std::u16string_view(text, length);
}

// Pairs a high surrogate with a following low surrogate into one code point, and turns any other
// surrogate into U+FFFD. For example, D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which is written as F0 9F 98 80.
std::string utf8(std::u16string_view units) {
  std::string out;
  // Each unit gives at least one byte, so this is a lower bound, not the final size.
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

using curl_support::escapeForWire;
using curl_support::isToken;

std::string lower(std::string_view text) { return curl_support::asciiLower(text); }

// A header line: a token name, a colon, and a value without control bytes but TAB.
bool validHeaderLine(std::string_view line, std::string& name) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return false;
  for (unsigned char c : line.substr(colon + 1))
    if (curl_support::isControl(c)) return false;
  name = lower(std::string(line.substr(0, colon)));
  return true;
}

// ---- URL cracking -------------------------------------------------------------------

bool equalsNoCase(std::u16string_view a, std::string_view b) {
  // Only the UTF-16 side is folded to lower case, so b must already be lower-case ASCII.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= 'A' && c <= 'Z') c = char16_t(c - 'A' + 'a');
    if (c != char16_t(b[i])) return false;
  }
  return true;
}

// A caller's length of 0 means the part was not asked for, and any other value asks for it. The
// pointer goes into the caller's own text, so it is valid only as long as that text is.
void setPart(char16_t*& pointer, std::uint32_t& length, const char16_t* base, std::size_t offset,
             std::size_t count) {
  if (length == 0) return;  // not asked for
  pointer = const_cast<char16_t*>(base + offset);
  length = std::uint32_t(count);
}

std::string proxyUrl(const std::string& hostPort) {
  return hostPort.find("://") == std::string::npos ? "http://" + hostPort : hostPort;
}

// The transfer's own failure kinds are checked first and win. Otherwise the libcurl result is
// mapped, and any code not listed here reports a connection error.
std::uint32_t errorOf(const curl_support::Transfer& t) {
  using F = curl_support::Transfer::Failure;
  switch (t.failure()) {
    case F::timeout:
      return ERROR_WINHTTP_TIMEOUT;
    case F::tooManyRedirects:
    case F::refusedRedirect:
      return ERROR_WINHTTP_REDIRECT_FAILED;
    case F::setup:
      return ERROR_WINHTTP_INVALID_URL;
    default:
      break;
  }
  switch (t.curlResult()) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_URL_MALFORMAT:
      return ERROR_WINHTTP_INVALID_URL;
    default:
      return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

// The block is converted to code page 936 bytes and split at CR LF. Every line is validated before
// any is stored, so one bad line leaves r.headers as it was.
bool addHeaders(Request& r, std::u16string_view block, std::uint32_t modifiers) {
  const std::string bytes = utf16ToGbk(block);
  std::vector<HeaderLine> lines;
  std::size_t start = 0;
  // Looping while start <= size also takes the text after the last CR LF. For "A: 1\r\nB: 2" (10
  // bytes) the lines are found at 0..4 and 6..10, then start becomes 12 and the loop ends.
  while (start <= bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    // Empty lines, such as the one after a trailing CR LF, are skipped rather than refused.
    if (!line.empty()) {
      HeaderLine h;
      if (!validHeaderLine(line, h.name)) return failWith(ERROR_INVALID_PARAMETER);
      h.line = std::string(line);
      lines.push_back(std::move(h));
    }
    start = end + 2;
  }
  // A line replaces what earlier calls added under its name; the lines of one block all go.
  if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
    // All erasing happens before any of this block's lines are appended. That is why lines of one
    // block with the same name all survive.
    for (const HeaderLine& h : lines)
      std::erase_if(r.headers, [&](const HeaderLine& old) { return old.name == h.name; });
  }
  for (HeaderLine& h : lines) r.headers.push_back(std::move(h));
  return true;
}

}  // namespace

bool WinHttpCheckPlatform() {
  // Evaluated once per process. It is true only when the linked libcurl was built with TLS
  // support.
  static const bool usable = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL);
  }();
  return usable;
}

bool WinHttpCrackUrl(const char16_t* url, std::uint32_t length, std::uint32_t,
                     URL_COMPONENTS* c) {
  if (!url || !c) return failWith(ERROR_INVALID_PARAMETER);
  if (c->dwStructSize != 60 && c->dwStructSize != sizeof(URL_COMPONENTS))
    return failWith(ERROR_INVALID_PARAMETER);
  const std::u16string_view text = wideView(url, length);
  // The scheme ends at the first "://". Only http and https, in any letter case, are accepted
  // below.
  const auto schemeEnd = text.find(u"://");
  if (text.empty() || schemeEnd == std::u16string_view::npos)
    return failWith(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  const auto scheme = text.substr(0, schemeEnd);
  int schemeNumber = 0;
  if (equalsNoCase(scheme, "http")) schemeNumber = INTERNET_SCHEME_HTTP;
  else if (equalsNoCase(scheme, "https")) schemeNumber = INTERNET_SCHEME_HTTPS;
  else return failWith(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);

  // The whole URL must be one libcurl takes.
  {
    // The text is converted to UTF-8 and escaped first, so non-ASCII URLs can pass libcurl's
    // parser. Only the verdict is used; the parts are found below in the UTF-16 text, so that the
    // returned pointers point into the caller's string.
    CURLU* check = curl_url();
    const std::string plain = escapeForWire(utf8(text));
    const bool ok = check && curl_url_set(check, CURLUPART_URL, plain.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(check);
    if (!ok) return failWith(ERROR_WINHTTP_INVALID_URL);
  }

  const std::size_t authorityStart = schemeEnd + 3;
  std::size_t authorityEnd = text.find_first_of(u"/?#", authorityStart);
  if (authorityEnd == std::u16string_view::npos) authorityEnd = text.size();
  std::u16string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
  std::size_t hostStart = authorityStart;
  // The last '@' ends any user information. User name and password are never reported, so those
  // fields of the record stay as they were.
  if (auto at = authority.rfind(u'@'); at != std::u16string_view::npos) {
    hostStart += at + 1;
    authority.remove_prefix(at + 1);
  }
  std::size_t hostLength = authority.size();
  INTERNET_PORT port = schemeNumber == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                                                             : INTERNET_DEFAULT_HTTP_PORT;
  // For a bracketed address, the port colon is searched for after ']'. "[::1]:8080" therefore
  // gives the host "[::1]" (5 units, brackets included) and port 8080.
  const std::size_t portColon =
      authority.starts_with(u'[') ? authority.find(u':', authority.find(u']'))
                                  : authority.find(u':');
  if (portColon != std::u16string_view::npos) {
    hostLength = portColon;
    auto digits = authority.substr(portColon + 1);
    // "host:" with nothing after the colon keeps the scheme's default port.
    if (!digits.empty()) {
      unsigned value = 0;
      for (char16_t d : digits) {
        if (d < '0' || d > '9') return failWith(ERROR_WINHTTP_INVALID_URL);
        value = value * 10 + unsigned(d - '0');
        // The value is checked after every digit, so a long digit run fails before it can wrap.
        // Port 0 is refused.
        if (value > 65535) return failWith(ERROR_WINHTTP_INVALID_URL);
      }
      if (value == 0) return failWith(ERROR_WINHTTP_INVALID_URL);
      port = INTERNET_PORT(value);
    }
  }
  if (hostLength == 0) return failWith(ERROR_WINHTTP_INVALID_URL);

  // The path runs from the end of the authority to the first '?' or '#' and may be empty. The
  // extra info begins with that character.
  std::size_t extraStart = text.find_first_of(u"?#", authorityEnd);
  if (extraStart == std::u16string_view::npos) extraStart = text.size();

  // Scheme number and port are always written. Text parts are written only when asked for.
  c->nScheme = schemeNumber;
  c->nPort = port;
  setPart(c->lpszScheme, c->dwSchemeLength, text.data(), 0, schemeEnd);
  setPart(c->lpszHostName, c->dwHostNameLength, text.data(), hostStart, hostLength);
  setPart(c->lpszUrlPath, c->dwUrlPathLength, text.data(), authorityEnd,
          extraStart - authorityEnd);
  setPart(c->lpszExtraInfo, c->dwExtraInfoLength, text.data(), extraStart,
          text.size() - extraStart);
  return true;
}

// The agent and flags are not used. Access type 0 is taken as no proxy, and any other type apart
// from the two named ones is refused.
HINTERNET WinHttpOpen(const char16_t*, std::uint32_t accessType, const char16_t* proxyName,
                      const char16_t* proxyBypass, std::uint32_t) {
  auto session = std::make_unique<Session>();
  if (accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    const std::string list = utf8(wideView(proxyName, 0));
    std::size_t start = 0;
    while (start < list.size()) {
      // In each category the first entry wins. "http=a:1;b:2 https=c:3" gives proxyHttp "a:1",
      // proxyAll "b:2" and proxyHttps "c:3". Scheme names other than http and https are dropped.
      std::size_t end = list.find_first_of("; \t", start);
      if (end == std::string::npos) end = list.size();
      std::string entry = list.substr(start, end - start);
      start = end + 1;
      if (entry.empty()) continue;
      auto equals = entry.find('=');
      if (equals == std::string::npos) {
        if (session->state->proxyAll.empty()) session->state->proxyAll = entry;
        continue;
      }
      const std::string scheme = lower(entry.substr(0, equals));
      std::string proxy = entry.substr(equals + 1);
      if (scheme == "http" && session->state->proxyHttp.empty()) session->state->proxyHttp = proxy;
      if (scheme == "https" && session->state->proxyHttps.empty())
        session->state->proxyHttps = proxy;
    }
    const auto& s = *session->state;
    // A named-proxy list that yields no proxy at all fails the open.
    if (s.proxyAll.empty() && s.proxyHttp.empty() && s.proxyHttps.empty())
      return noHandle(ERROR_INVALID_PARAMETER);
    // The bypass list: host names separated by ";" or blanks.
    std::string bypass = utf8(wideView(proxyBypass, 0));
    // The separators are turned into commas, the form that libcurl's no-proxy list takes.
    for (char& ch : bypass)
      if (ch == ';' || ch == ' ' || ch == '\t') ch = ',';
    session->state->noProxy = bypass;
  } else if (accessType != WINHTTP_ACCESS_TYPE_NO_PROXY && accessType != 0) {
    return noHandle(ERROR_INVALID_PARAMETER);
  }
  return enter(std::move(session));
}

HINTERNET WinHttpConnect(HINTERNET sessionHandle, const char16_t* serverName, INTERNET_PORT port,
                         std::uint32_t) {
  auto* session = find<Session>(sessionHandle, Kind::session);
  if (!session) return nullptr;
  if (!serverName || !*serverName) return noHandle(ERROR_INVALID_PARAMETER);
  auto connection = std::make_unique<Connection>();
  // Only the shared state pointer is kept, not the session object, so closing the session handle
  // later does not affect this connection.
  connection->session = session->state;
  connection->host = utf8(serverName);
  connection->port = port;
  return enter(std::move(connection));
}

HINTERNET WinHttpOpenRequest(HINTERNET connectionHandle, const char16_t* verb,
                             const char16_t* objectName, const char16_t* version,
                             const char16_t* referrer, const char16_t** acceptTypes,
                             std::uint32_t flags) {
  auto* connection = find<Connection>(connectionHandle, Kind::connection);
  if (!connection) return nullptr;
  auto request = std::make_unique<Request>();
  request->session = connection->session;
  // A null or empty verb means GET. Any verb must be an HTTP token.
  request->verb = verb && *verb ? utf8(verb) : "GET";
  if (!isToken(request->verb)) return noHandle(ERROR_INVALID_PARAMETER);
  if (version && *version && utf8(version) != "HTTP/1.1")
    return noHandle(ERROR_INVALID_PARAMETER);  // only HTTP/1.1 is spoken
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;

  // An escaped object name without a leading slash gets one, so "x" becomes "/x".
  std::string object = objectName && *objectName ? escapeForWire(utf8(objectName)) : "/";
  if (object.front() != '/') object.insert(0, 1, '/');
  std::string host = connection->host;
  // A host containing ':' is taken as an IPv6 address and bracketed: "::1" becomes "[::1]".
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  // A connection port of 0 means the default port for the request's scheme.
  const INTERNET_PORT port = connection->port
                                 ? connection->port
                                 : (request->secure ? INTERNET_DEFAULT_HTTPS_PORT
                                                    : INTERNET_DEFAULT_HTTP_PORT);
  request->origin = {request->secure ? "https" : "http", lower(host), std::to_string(port)};
  request->url = request->origin.scheme + "://" + host + ":" + request->origin.port + object;

  // The Referer and Accept lines go through the same validation as other headers. If they fail,
  // the request is freed without ever being entered.
  if (referrer && *referrer &&
      !addHeaders(*request, u"Referer: " + std::u16string(referrer), WINHTTP_ADDREQ_FLAG_ADD))
    return nullptr;
  if (acceptTypes) {
    std::u16string accept;
    // Accept types are joined with ", " up to the first null entry.
    for (const char16_t** type = acceptTypes; *type; ++type)
      accept += (accept.empty() ? u"" : u", ") + std::u16string(*type);
    if (!accept.empty() && !addHeaders(*request, u"Accept: " + accept, WINHTTP_ADDREQ_FLAG_ADD))
      return nullptr;
  }
  return enter(std::move(request));
}

bool WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  // Values below -1 are refused before anything is stored, so a bad call changes none of the four.
  for (int t : {resolveTimeout, connectTimeout, sendTimeout, receiveTimeout})
    if (t < -1) return failWith(ERROR_INVALID_PARAMETER);
  // 0 and -1 mean no limit of our own.
  auto limit = [](int t) { return t > 0 ? t : 0; };
  r->resolveMs = limit(resolveTimeout);
  r->connectMs = limit(connectTimeout);
  r->sendMs = limit(sendTimeout);
  r->receiveMs = limit(receiveTimeout);
  return true;
}

// Credentials are stored as code page 936 bytes and can only be set before the request is sent.
bool WinHttpSetCredentials(HINTERNET handle, std::uint32_t target, std::uint32_t scheme,
                           const char16_t* userName, const char16_t* password, void*) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  if (r->state != Request::State::open) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (scheme != WINHTTP_AUTH_SCHEME_BASIC || !userName || !password)
    return failWith(ERROR_INVALID_PARAMETER);
  if (target == WINHTTP_AUTH_TARGET_SERVER) {
    r->user = utf16ToGbk(userName);
    r->password = utf16ToGbk(password);
    r->serverCredentials = true;
  } else if (target == WINHTTP_AUTH_TARGET_PROXY) {
    r->proxyUser = utf16ToGbk(userName);
    r->proxyPassword = utf16ToGbk(password);
    r->proxyCredentials = true;
  } else {
    return failWith(ERROR_INVALID_PARAMETER);
  }
  return true;
}

bool WinHttpSetOption(HINTERNET handle, std::uint32_t option, const void* buffer,
                      std::uint32_t bufferLength) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  if (r->state != Request::State::open) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // Every option supported here takes a 4-byte value. memcpy reads it without assuming the buffer
  // is aligned.
  if (!buffer || bufferLength != 4) return failWith(ERROR_INVALID_PARAMETER);
  std::uint32_t value;
  std::memcpy(&value, buffer, 4);
  switch (option) {
    case WINHTTP_OPTION_DISABLE_FEATURE:
      if (value & ~(WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS))
        return failWith(ERROR_INVALID_PARAMETER);
      // These flags are only ever set, never cleared, so a second call adds to the first one.
      if (value & WINHTTP_DISABLE_COOKIES) r->noCookies = true;
      if (value & WINHTTP_DISABLE_REDIRECTS) r->noRedirects = true;
      return true;
    case WINHTTP_OPTION_ENABLE_FEATURE:
      if (value != WINHTTP_ENABLE_SSL_REVOCATION) return failWith(ERROR_INVALID_PARAMETER);
      r->checkRevocation = true;
      return true;
    default:
      return failWith(ERROR_WINHTTP_INVALID_OPTION);
  }
}

bool WinHttpAddRequestHeaders(HINTERNET handle, const char16_t* headers, std::uint32_t length,
                              std::uint32_t modifiers) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  if (r->state != Request::State::open) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!headers) return failWith(ERROR_INVALID_PARAMETER);
  return addHeaders(*r, wideView(headers, length), modifiers);
}

bool WinHttpSendRequest(HINTERNET handle, const char16_t* headers, std::uint32_t headersLength,
                        const void* optional, std::uint32_t optionalLength,
                        std::uint32_t totalLength, std::uintptr_t) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  if (r->state != Request::State::open) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // The whole body must come in this call: totalLength has to equal optionalLength.
  if ((optionalLength && !optional) || totalLength != optionalLength)
    return failWith(ERROR_INVALID_PARAMETER);  // no later WinHttpWriteData here
  if (headers && headersLength && !addHeaders(*r, wideView(headers, headersLength),
                                              WINHTTP_ADDREQ_FLAG_ADD))
    return false;

  curl_support::Request wire;
  wire.url = r->url;
  wire.origin = r->origin;
  wire.method = r->verb;
  // The body is copied into the wire request, so the caller's buffer need not outlive this call.
  wire.body.assign(static_cast<const char*>(optional), optionalLength);
  // POST and PUT always send a body, even an empty one.
  wire.sendBody = optionalLength > 0 || r->verb == "POST" || r->verb == "PUT";
  for (const HeaderLine& h : r->headers) wire.headerLines.push_back(h.line);

  r->transfer = std::make_unique<curl_support::Transfer>();
  auto& t = *r->transfer;
  t.setRequest(std::move(wire));
  curl_support::RedirectPolicy redirects;
  redirects.follow = !r->noRedirects;
  t.setRedirects(redirects);
  t.setIdleLimits(std::chrono::milliseconds(r->sendMs), std::chrono::milliseconds(r->receiveMs));
  // The whole call is bounded by the sum of its time-outs, whatever the peer sends.
  const bool allLimited = r->resolveMs > 0 && r->connectMs > 0 && r->sendMs > 0 && r->receiveMs > 0;
  t.setCallLimit(std::chrono::milliseconds(
      allLimited ? (long long)r->resolveMs + r->connectMs + r->sendMs + r->receiveMs : 0));
  // An empty cookie file name turns on libcurl's cookie engine without reading a file. The share
  // ties the cookies to the session.
  if (!r->noCookies) {
    curl_easy_setopt(t.handle(), CURLOPT_SHARE, r->session->cookies.share);
    curl_easy_setopt(t.handle(), CURLOPT_COOKIEFILE, "");
  }
  // The hop setup captures the raw request pointer. The transfer is a member of the request, so
  // the request outlives every hop that uses it.
  Request* req = r;
  t.setHopSetup([req](CURL* e, const curl_support::Hop& hop) {
    const SessionState& s = *req->session;
    // The proxy is chosen for each hop by that hop's scheme, so a redirect from http to https can
    // switch proxies.
    std::string proxy = hop.scheme == "https" ? s.proxyHttps : s.proxyHttp;
    if (proxy.empty()) proxy = s.proxyAll;
    // A name to look up adds the lookup time-out; an address is only connected to.
    bool lookup = !curl_support::isAddress(hop.host);
    if (!proxy.empty()) {
      const std::string url = proxyUrl(proxy);
      curl_easy_setopt(e, CURLOPT_PROXY, url.c_str());
      curl_easy_setopt(e, CURLOPT_NOPROXY, s.noProxy.c_str());
      curl_support::UrlOrigin proxyOrigin;
      // A proxy given by name, or one whose URL cannot be parsed, also counts as needing a lookup.
      if (!curl_support::parseUrlOrigin(url, proxyOrigin) || !curl_support::isAddress(proxyOrigin.host))
        lookup = true;
      if (req->proxyCredentials) {
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, req->proxyUser.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, req->proxyPassword.c_str());
      }
    }
    // With connect 5000 and resolve 2000, a host name gets 7000 ms and an address 5000 ms. A zero
    // connect time-out, or a name to look up with a zero resolve time-out, passes 0 and leaves
    // libcurl's default.
    const bool limited = req->connectMs > 0 && (!lookup || req->resolveMs > 0);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     limited ? long(req->connectMs) + (lookup ? req->resolveMs : 0) : 0L);
    // Server credentials go only to hops on the first URL's origin and are not applied on a
    // redirect elsewhere.
    if (req->serverCredentials && hop.sameOrigin) {
      curl_easy_setopt(e, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
      curl_easy_setopt(e, CURLOPT_USERNAME, req->user.c_str());
      curl_easy_setopt(e, CURLOPT_PASSWORD, req->password.c_str());
    }
  });

  // Any failure here makes the request unusable for everything except closing it.
  if (!t.start() || !t.waitUntilSent()) {
    r->state = Request::State::failed;
    return failWith(errorOf(t));
  }
  r->state = Request::State::sent;
  return true;
}

bool WinHttpReceiveResponse(HINTERNET handle, void*) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  // Calling this again after success is harmless and returns true.
  if (r->state == Request::State::received) return true;
  if (r->state != Request::State::sent) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!r->transfer->waitForHeaders()) {
    r->state = Request::State::failed;
    return failWith(errorOf(*r->transfer));
  }
  r->state = Request::State::received;
  return true;
}

bool WinHttpQueryDataAvailable(HINTERNET handle, std::uint32_t* available) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  if (r->state != Request::State::received) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  auto& t = *r->transfer;
  std::size_t count = t.waitForData();
  // A body that broke off shows one more byte to read, and that read fails.
  if (count == 0 && t.failure() != curl_support::Transfer::Failure::none) count = 1;
  if (available)
    *available = std::uint32_t(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
  return true;
}

bool WinHttpReadData(HINTERNET handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  if (r->state != Request::State::received) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!buffer && toRead) return failWith(ERROR_INVALID_PARAMETER);
  auto& t = *r->transfer;
  // The call fails only when nothing is buffered, so bytes that did arrive are read before the
  // failure is reported. A zero-byte read always succeeds.
  if (toRead && t.waitForData() == 0 && t.failure() != curl_support::Transfer::Failure::none)
    return failWith(errorOf(t));
  const std::size_t n = t.read(static_cast<char*>(buffer), toRead);
  if (read) *read = std::uint32_t(n);
  return true;
}

bool WinHttpQueryHeaders(HINTERNET handle, std::uint32_t infoLevel, const char16_t*, void* buffer,
                         std::uint32_t* bufferLength, std::uint32_t* index) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r) return false;
  if (r->state != Request::State::received) return failWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!bufferLength) return failWith(ERROR_INVALID_PARAMETER);
  // Only the first instance of a header exists here. Any nonzero index reports that the header was
  // not found, and the name argument is not used.
  if (index && *index != 0) return failWith(ERROR_WINHTTP_HEADER_NOT_FOUND);
  if (infoLevel == (WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER)) {
    const long long length = r->transfer->contentLength();
    // A negative length means the final response named no length.
    if (length < 0 || length > std::numeric_limits<std::uint32_t>::max())
      return failWith(ERROR_WINHTTP_HEADER_NOT_FOUND);
    if (!buffer || *bufferLength < 4) {
      *bufferLength = 4;
      return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    const auto number = std::uint32_t(length);
    std::memcpy(buffer, &number, 4);
    *bufferLength = 4;
    return true;
  }
  if (infoLevel != WINHTTP_QUERY_RAW_HEADERS_CRLF) return failWith(ERROR_WINHTTP_INVALID_OPTION);
  const std::u16string units = gbkToUtf16(r->transfer->rawHeaders());
  // The terminating zero unit is included in the size. For 10 units, 22 bytes are required, and on
  // success bufferLength comes back as 20, without the terminator.
  const std::size_t needed = (units.size() + 1) * sizeof(char16_t);
  if (!buffer || *bufferLength < needed) {
    *bufferLength = std::uint32_t(needed);
    return failWith(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, units.c_str(), needed);
  *bufferLength = std::uint32_t(units.size() * sizeof(char16_t));
  return true;
}

bool WinHttpCloseHandle(HINTERNET handle) {
  // An unknown handle, or one that was already closed, fails with ERROR_INVALID_HANDLE.
  return registry().close(handle) || failWith(ERROR_INVALID_HANDLE);
}

// The value is read without being cleared.
std::uint32_t WinHttpGetLastError() { return lastError; }

// Counts every live session, connection and request in the process, across all threads.
int winHttpOpenHandleCount() { return registry().count(); }
