/*
 * Implements the WinInet handle chain over libcurl. InternetOpenA builds an immutable Settings,
 * InternetConnectA adds a host and port, and HttpOpenRequestA turns both into a URL, an origin and
 * fixed header lines. HttpSendRequestA merges the caller's header block, drives a
 * curl_support::Transfer and waits for the response headers; InternetReadFile and HttpQueryInfoA
 * then use that Transfer. Every handle lives in one process-wide registry tagged with its Kind,
 * and each call looks its handle up by kind and fails on a null result. A Request is sent at most
 * once, and reading or querying needs a completed send.
 */
#include "platform/wininet/win_inet.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/curl/curl_transfer.h"
#include "platform/curl/handle_registry.h"
#include "platform/curl/wire_text.h"

namespace {

// ---- time-outs and the cookie store ---------------------------------------------------

std::atomic<long long> connectTimeoutMs{kWinInetConnectTimeout.count()};
// Each send reads both values once, so setWinInetTestTimeouts only affects later sends. Being
// atomic, they may be changed while another thread is sending.
std::atomic<long long> dataTimeoutMs{kWinInetDataTimeout.count()};

// One cookie engine for the process. Never destroyed: a request on another thread may
// still be using it while static objects go away.
class CookieStore {
 public:
  // The function-local static is initialised once, even under concurrent first calls. The heap
  // object is never deleted.
  static CookieStore& instance() {
    static CookieStore* const store = new CookieStore;
    return *store;
  }
  CURLSH* share() const { return share_; }

 private:
  // The lock callbacks and their userdata are registered before cookie sharing is switched on, so
  // every cookie access goes through the mutexes.
  CookieStore() {
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  // One mutex per kind of data, so that libcurl may hold two kinds at once.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[index(data)].unlock();
  }
  // Any value at or past CURL_LOCK_DATA_LAST maps to slot 0, which keeps the array index in range.
  static std::size_t index(curl_lock_data data) {
    const auto i = static_cast<std::size_t>(data);
    return i < CURL_LOCK_DATA_LAST ? i : 0;
  }

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

// ---- handles ----------------------------------------------------------------------------

enum class Kind { internet, connection, request };
using Handle = curl_support::RegisteredHandle<Kind>;

// One registry serves all three handle kinds. Like the cookie store, it is heap-allocated and
// never freed.
curl_support::HandleRegistry<Kind>& registry() {
  static auto* live = new curl_support::HandleRegistry<Kind>;  // outlives static destruction
  return *live;
}

// The registry takes ownership of the handle; the caller keeps only the opaque HINTERNET.
template <class T>
HINTERNET enter(std::unique_ptr<T> handle) {
  return registry().enter(std::move(handle));
}

template <class T>
T* find(HINTERNET handle, Kind kind) {
  return registry().find<T>(handle, kind);
}

// Built once by InternetOpenA and shared read-only by every Connection and Request made from it.
// The shared_ptr keeps it alive after the Internet handle closes, as long as a child still holds
// it.
struct Settings {
  std::string agent;  // one header value: no control bytes
  std::string proxyAll, proxyHttp, proxyHttps;  // proxy URLs; empty = direct
  std::string noProxy;                          // libcurl's form: host names, commas
};

struct Internet : Handle {
  Internet() : Handle(Kind::internet) {}
  std::shared_ptr<const Settings> settings;
};

struct Connection : Handle {
  Connection() : Handle(Kind::connection) {}
  std::shared_ptr<const Settings> settings;
  std::string host;  // ready for a URL (an IPv6 literal in brackets)
  // 0 stands for the scheme's default; HttpOpenRequestA resolves it to 443 or 80.
  INTERNET_PORT port = 0;
};

struct Request : Handle {
  Request() : Handle(Kind::request) {}
  // The first send sets failed before any check and sets received only once headers arrive. A
  // second send therefore always fails, and reads need received.
  enum class State { open, received, failed } state = State::open;
  std::shared_ptr<const Settings> settings;
  std::string url;  // scheme://host:port/object
  curl_support::UrlOrigin origin;
  std::string verb;
  std::uint32_t flags = 0;
  std::vector<std::string> openLines;  // from the referrer and accept types
  // Collected during the send from the block's Cookie lines, "; " separated, e.g. "a=1; b=2".
  std::string blockCookies;            // the block's cookies, sent beside the store's
  std::unique_ptr<curl_support::Transfer> transfer;
};

// ---- text ------------------------------------------------------------------------------

using curl_support::escapeForWire;
using curl_support::isControl;
using curl_support::isToken;

std::string lower(std::string_view text) { return curl_support::asciiLower(text); }

// A host name or IP literal, ready to stand in a URL; empty when it is neither.
std::string urlHostOf(std::string_view host) {
  if (host.empty()) return {};
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  std::string_view inner = bracketed ? host.substr(1, host.size() - 2) : host;
  // Any colon sends the text down the IPv6 test: only hex digits, colons and dots may appear.
  if (bracketed || inner.find(':') != std::string_view::npos) {
    const bool ipv6 = std::all_of(inner.begin(), inner.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
    return ipv6 ? "[" + std::string(inner) + "]" : std::string();
  }
  const bool name = std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  });
  return name ? std::string(host) : std::string();
}

// Splits on ';', blanks, CR and LF; runs of separators add no empty entries. For example, "a;
// b\t;c" gives {"a","b","c"}.
std::vector<std::string> listEntries(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of("; \t\r\n", start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) entries.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::string proxyUrl(const std::string& address) {
  return address.find("://") == std::string::npos ? "http://" + address : address;
}

// The block's lines as libcurl takes them; false when a line is refused. libcurl drops a
// "Name:" without value, so such a line is handed over as "Name;", which it sends as
// "Name:".
bool blockLines(std::string_view block, std::vector<std::string>& lines) {
  std::size_t start = 0;
  // The <= lets a last line without a trailing CR LF still be handled. "A: 1\r\nB: 2" yields "A:
  // 1", then "B: 2" with end at size, and start then passes size. "A: 1\r\n" ends with an empty
  // line that is skipped.
  while (start <= block.size()) {
    std::size_t end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    const auto colon = line.find(':');
    // The name must be a token right up to the colon. A lone CR or LF left inside a line fails the
    // control test below and refuses the whole block.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return false;
    const std::string_view value = line.substr(colon + 1);
    if (std::any_of(value.begin(), value.end(),
                    [](char c) { return isControl(static_cast<unsigned char>(c)); }))
      return false;
    const std::string name = lower(line.substr(0, colon));
    // Host and the framing are the platform's; libcurl would also file cookies under a
    // Host line's name instead of the URL's host.
    if (name == "host" || name == "content-length" || name == "transfer-encoding") return false;
    // For example, "X-Empty:" or "X-Empty:  " becomes "X-Empty;".
    if (value.find_first_not_of(" \t") == std::string_view::npos)
      lines.push_back(std::string(line.substr(0, colon)) + ";");
    else
      lines.emplace_back(line);
  }
  return true;
}

// The lower-case name of a line as libcurl takes it ("Name: value" or "Name;").
std::string lineName(std::string_view line) {
  const auto end = line.find_first_of(":;");
  return end == std::string_view::npos ? std::string() : lower(line.substr(0, end));
}

// The value of a "Name: value" line without its surrounding blanks; "Name;" has none.
std::string lineValue(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view value = line.substr(colon + 1);
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  value.remove_prefix(first);
  // find_last_not_of cannot be npos here, because a non-blank byte was found above.
  return std::string(value.substr(0, value.find_last_not_of(" \t") + 1));
}

}  // namespace

HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType, const char* proxy,
                        const char* proxyBypass, std::uint32_t flags) {
  // Any flag at all refuses the open.
  if (flags != 0) return nullptr;
  auto settings = std::make_shared<Settings>();
  // The agent goes out as one header value: it ends at its first control byte.
  std::string_view name = agent ? agent : "";
  const auto cut = std::find_if(name.begin(), name.end(),
                                [](char c) { return isControl(static_cast<unsigned char>(c)); });
  settings->agent.assign(name.begin(), cut);

  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    for (const std::string& entry : listEntries(proxy ? proxy : "")) {
      const auto equals = entry.find('=');
      if (equals == std::string::npos) {
        if (settings->proxyAll.empty()) settings->proxyAll = proxyUrl(entry);
        continue;
      }
      const std::string scheme = lower(std::string_view(entry).substr(0, equals));
      const std::string address = entry.substr(equals + 1);
      if (address.empty()) continue;
      if (scheme == "http" && settings->proxyHttp.empty()) settings->proxyHttp = proxyUrl(address);
      if (scheme == "https" && settings->proxyHttps.empty())
        settings->proxyHttps = proxyUrl(address);
    }
    // A proxy access type with no usable entry fails the open.
    if (settings->proxyAll.empty() && settings->proxyHttp.empty() && settings->proxyHttps.empty())
      return nullptr;
    // The bypass list is only read in proxy mode. Its hosts are joined with commas for
    // CURLOPT_NOPROXY, e.g. "a;b" gives "a,b".
    for (const std::string& host : listEntries(proxyBypass ? proxyBypass : "")) {
      if (host == "<local>") continue;
      if (!settings->noProxy.empty()) settings->noProxy += ',';
      settings->noProxy += host;
    }
  } else if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
    return nullptr;
  }
  auto internet = std::make_unique<Internet>();
  internet->settings = std::move(settings);
  return enter(std::move(internet));
}

HINTERNET InternetConnectA(HINTERNET internetHandle, const char* serverName, INTERNET_PORT port,
                           const char* userName, const char* password, std::uint32_t service,
                           std::uint32_t, std::uintptr_t) {
  auto* internet = find<Internet>(internetHandle, Kind::internet);
  // The connect flags and context are ignored.
  if (!internet || service != INTERNET_SERVICE_HTTP) return nullptr;
  // Empty credential strings are accepted like null; only non-empty ones fail.
  if ((userName && *userName) || (password && *password)) return nullptr;
  std::string host = urlHostOf(serverName ? serverName : "");
  if (host.empty()) return nullptr;
  auto connection = std::make_unique<Connection>();
  connection->settings = internet->settings;
  connection->host = std::move(host);
  connection->port = port;
  return enter(std::move(connection));
}

HINTERNET HttpOpenRequestA(HINTERNET connectionHandle, const char* verb, const char* objectName,
                           const char* version, const char* referrer, const char** acceptTypes,
                           std::uint32_t flags, std::uintptr_t) {
  auto* connection = find<Connection>(connectionHandle, Kind::connection);
  if (!connection) return nullptr;
  auto request = std::make_unique<Request>();
  request->settings = connection->settings;
  // A null or empty verb becomes GET; any verb must be a token.
  request->verb = verb && *verb ? verb : "GET";
  if (!isToken(request->verb)) return nullptr;
  // A null or empty version is accepted; any other text than HTTP/1.1 fails.
  if (version && *version && std::string_view(version) != "HTTP/1.1") return nullptr;
  request->flags = flags;

  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  std::string object = objectName && *objectName ? escapeForWire(objectName) : "/";
  // For example, "a/b" becomes "/a/b".
  if (object.front() != '/') object.insert(0, 1, '/');
  // For example, port 0 with INTERNET_FLAG_SECURE gives 443.
  const unsigned port = connection->port ? connection->port : (secure ? 443 : 80);
  // The origin holds the host in lower case for same-origin checks on redirects; the URL keeps the
  // host as given.
  request->origin = {secure ? "https" : "http", lower(connection->host), std::to_string(port)};
  request->url = request->origin.scheme + "://" + connection->host + ":" + request->origin.port + object;

  // Each must stay one header line.
  auto addLine = [&](const std::string& line) {
    // blockLines would split text holding CR LF into several lines, so requiring exactly one new
    // line refuses a referrer or accept type carrying CR LF. An empty value still adds one "Name;"
    // line.
    const std::size_t before = request->openLines.size();
    return blockLines(line, request->openLines) && request->openLines.size() == before + 1;
  };
  if (referrer && *referrer && !addLine("Referer: " + std::string(referrer))) return nullptr;
  if (acceptTypes) {
    std::string accept;
    for (const char** type = acceptTypes; *type; ++type)
      accept += (accept.empty() ? "" : ", ") + std::string(*type);
    if (!accept.empty() && !addLine("Accept: " + accept)) return nullptr;
  }
  return enter(std::move(request));
}

bool HttpSendRequestA(HINTERNET handle, const char* headers, std::uint32_t headersLength,
                      const void* optional, std::uint32_t optionalLength) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r || r->state != Request::State::open) return false;
  // Set first, so every early return below leaves the request unusable.
  r->state = Request::State::failed;  // until the response is in
  if (optionalLength && !optional) return false;

  // A copy, so openLines stay untouched.
  std::vector<std::string> lines = r->openLines;
  if (headers) {
    const std::string_view block =
        headersLength == std::numeric_limits<std::uint32_t>::max()
            ? std::string_view(headers)
            : std::string_view(headers, headersLength);
    if (!blockLines(block, lines)) return false;
  }

  const bool useStore = (r->flags & INTERNET_FLAG_NO_COOKIES) == 0;
  if (useStore) {
    // One Cookie line for the store's cookies and the block's: libcurl writes it when
    // the block's come as its cookie text.
    std::erase_if(lines, [r](const std::string& line) {
      if (lineName(line) != "cookie") return false;
      const std::string value = lineValue(line);
      if (!value.empty()) r->blockCookies += (r->blockCookies.empty() ? "" : "; ") + value;
      return true;
    });
  }

  curl_support::Request wire;
  wire.url = r->url;
  wire.origin = r->origin;
  wire.method = r->verb;
  if (optionalLength) wire.body.assign(static_cast<const char*>(optional), optionalLength);
  // POST always counts as sending a body, even an empty one.
  wire.sendBody = optionalLength > 0 || r->verb == "POST";
  wire.headerLines = lines;

  r->transfer = std::make_unique<curl_support::Transfer>();
  auto& t = *r->transfer;
  t.setRequest(std::move(wire));
  curl_support::RedirectPolicy redirects;
  redirects.follow = (r->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  t.setRedirects(redirects);
  // With the defaults, the call limit is 60 s + 2 × 60 s = 180 s.
  const std::chrono::milliseconds connectLimit(connectTimeoutMs.load());
  const std::chrono::milliseconds dataLimit(dataTimeoutMs.load());
  t.setConnectLimit(connectLimit);
  t.setIdleLimits(dataLimit, dataLimit);
  // The whole call: the connect time-out, then one data time-out to send and one to
  // receive, whatever the peer sends.
  t.setCallLimit(connectLimit + 2 * dataLimit);

  CURL* easy = t.handle();
  // The send fails if the Transfer has no easy handle.
  if (!easy) return false;
  if (useStore) {
    curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::instance().share());
    // An empty cookie file name switches on libcurl's cookie engine without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  }
  // libcurl leaves it out when the block has a User-Agent line.
  if (!r->settings->agent.empty())
    curl_easy_setopt(easy, CURLOPT_USERAGENT, r->settings->agent.c_str());

  // Plain pointers suffice here because the Transfer that runs this setup is owned by the same
  // Request, which also holds the settings.
  const Settings* settings = r->settings.get();
  Request* req = r;
  t.setHopSetup([settings, req](CURL* e, const curl_support::Hop& hop) {
    // The scheme's own proxy comes first, then proxyAll. For example, an https hop with only
    // proxyHttp set goes direct.
    std::string proxy = hop.scheme == "https" ? settings->proxyHttps : settings->proxyHttp;
    if (proxy.empty()) proxy = settings->proxyAll;
    if (!proxy.empty()) {
      curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
      curl_easy_setopt(e, CURLOPT_NOPROXY, settings->noProxy.c_str());
    }
    // The block's cookies are meant for the request's own origin.
    const bool blockCookies = hop.sameOrigin && !req->blockCookies.empty();
    // The null clears cookies set on an earlier hop, so a redirect to another origin carries none
    // of the block's.
    curl_easy_setopt(e, CURLOPT_COOKIE, blockCookies ? req->blockCookies.c_str() : nullptr);
  });

  // The request becomes readable only after the final response's headers are in.
  if (!t.start() || !t.waitForHeaders()) return false;
  r->state = Request::State::received;
  return true;
}

bool InternetReadFile(HINTERNET handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  // Zeroed first, so every failure reports 0 bytes.
  if (read) *read = 0;
  auto* r = find<Request>(handle, Kind::request);
  if (!r || r->state != Request::State::received || !read) return false;
  if (!buffer && toRead) return false;
  // A zero-size read succeeds without waiting.
  if (toRead == 0) return true;
  auto& t = *r->transfer;
  // No data at the end of the body is success only when the Transfer reports no failure; a
  // break-off or time-out returns false.
  if (t.waitForData() == 0) return t.failure() == curl_support::Transfer::Failure::none;
  *read = std::uint32_t(t.read(static_cast<char*>(buffer), toRead));
  return true;
}

bool HttpQueryInfoA(HINTERNET handle, std::uint32_t infoLevel, void* buffer,
                    std::uint32_t* bufferLength, std::uint32_t* index) {
  auto* r = find<Request>(handle, Kind::request);
  if (!r || !r->transfer || !r->transfer->headersComplete() || !bufferLength) return false;
  // Only the first occurrence, index 0, is served.
  if (index && *index != 0) return false;
  if (infoLevel == (HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER)) {
    const long long length = r->transfer->contentLength();
    // A negative length or one beyond 32 bits fails.
    if (length < 0 || length > std::numeric_limits<std::uint32_t>::max()) return false;
    // Too small a buffer reports the 4 bytes needed and fails.
    if (!buffer || *bufferLength < 4) {
      *bufferLength = 4;
      return false;
    }
    const auto number = std::uint32_t(length);
    std::memcpy(buffer, &number, 4);
    *bufferLength = 4;
    return true;
  }
  if (infoLevel != HTTP_QUERY_RAW_HEADERS_CRLF) return false;
  const std::string& raw = r->transfer->rawHeaders();
  // For example, 100 header bytes need 101 with the terminator, and success reports 100.
  const std::size_t needed = raw.size() + 1;
  if (needed > std::numeric_limits<std::uint32_t>::max()) return false;
  if (!buffer || *bufferLength < needed) {
    *bufferLength = std::uint32_t(needed);
    return false;
  }
  std::memcpy(buffer, raw.c_str(), needed);
  *bufferLength = std::uint32_t(raw.size());
  return true;
}

// Frees the handle of any kind through the registry.
bool InternetCloseHandle(HINTERNET handle) { return registry().close(handle); }

int winInetOpenHandleCount() { return registry().count(); }

void setWinInetTestTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds data) {
  connectTimeoutMs = connect.count();
  dataTimeoutMs = data.count();
}

// A temporary easy handle is attached to the share so that "ALL" wipes every cookie in the process
// store.
void clearWinInetCookieStoreForTest() {
  CURL* easy = curl_easy_init();
  if (!easy) return;
  curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::instance().share());
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(easy);
}
