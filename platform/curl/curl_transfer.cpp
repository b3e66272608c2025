#include "platform/curl/curl_transfer.h"

#include "platform/curl/wire_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace curl_support {
namespace {

// Never destroyed: a detached thread may still start a transfer while the process ends.
struct TrustAnchor {
  std::mutex mutex;
  std::string pemFile;
};
TrustAnchor& trust() {
  static TrustAnchor& anchor = *new TrustAnchor;
  return anchor;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Whether one of the lines names the header `name` (given with its colon).
bool hasHeader(const std::vector<std::string>& lines, std::string_view nameColon) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return startsWithNoCase(line, nameColon); });
}

// A line that carries the caller's credentials ("Name: value", or "Name;" for an empty
// value, as libcurl takes it).
bool carriesCredentials(std::string_view line) {
  for (std::string_view name : {"cookie", "authorization", "proxy-authorization"}) {
    if (line.size() > name.size() && startsWithNoCase(line, name) &&
        (line[name.size()] == ':' || line[name.size()] == ';'))
      return true;
  }
  return false;
}

// A libcurl header list of these lines; false when memory runs out.
bool appendAll(curl_slist*& list, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
  }
  return true;
}

struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
  std::string get(CURLUPart part, unsigned flags = 0) const {
    char* out = nullptr;
    if (curl_url_get(url, part, &out, flags) != CURLUE_OK || !out) return {};
    std::string text(out);
    curl_free(out);
    return text;
  }
};

std::string lower(std::string_view text) { return asciiLower(text); }

int statusOf(std::string_view statusLine) {
  // "HTTP/1.1 301 Moved": the three digits after the first blank.
  auto blank = statusLine.find(' ');
  if (blank == std::string_view::npos || statusLine.size() < blank + 4) return 0;
  int status = 0;
  for (std::size_t i = blank + 1; i < blank + 4; ++i) {
    if (statusLine[i] < '0' || statusLine[i] > '9') return 0;
    status = status * 10 + (statusLine[i] - '0');
  }
  return status;
}

std::string headerValue(std::string_view block, std::string_view nameColon) {
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(start, end - start);
    if (startsWithNoCase(line, nameColon)) {
      line.remove_prefix(nameColon.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      return std::string(line);
    }
    start = end + 2;
  }
  return {};
}

// Making a multi handle costs about as much as a whole small exchange, so an exchange
// borrows an idle one and gives it back. Nothing of one exchange reaches the next: every
// hop closes its connection when it ends (CURLOPT_FORBID_REUSE) and looks its names up
// afresh (no DNS cache). Never destroyed, like the trust anchor.
class MultiPool {
 public:
  static MultiPool& instance() {
    static MultiPool& pool = *new MultiPool;
    return pool;
  }
  CURLM* take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURLM* multi = idle_.back();
        idle_.pop_back();
        return multi;
      }
    }
    return curl_multi_init();
  }
  void give(CURLM* multi) {
    if (!multi) return;
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kKept) {
        idle_.push_back(multi);
        return;
      }
    }
    curl_multi_cleanup(multi);
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::mutex mutex_;
  std::vector<CURLM*> idle_;
};

// libcurl's global set-up (it loads OpenSSL and its configuration) is not thread-safe and
// must not still be running when the process ends. An initialiser at namespace scope runs
// it once, on the main thread before main, in every process that links the request code,
// so no worker thread ever does it.
const CURLcode globalSetUp = curl_global_init(CURL_GLOBAL_DEFAULT);

}  // namespace

void setTestTrustAnchor(std::string pemFile) {
  std::lock_guard lock(trust().mutex);
  trust().pemFile = std::move(pemFile);
}

bool parseUrlOrigin(const std::string& url, UrlOrigin& out) {
  UrlHandle u;
  if (curl_url_set(u.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  out.scheme = lower(u.get(CURLUPART_SCHEME));
  out.host = lower(u.get(CURLUPART_HOST));
  out.port = u.get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return !out.scheme.empty() && !out.host.empty();
}

std::string resolveUrl(const std::string& base, const std::string& reference) {
  UrlHandle u;
  if (curl_url_set(u.url, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  std::string safe = escapeForWire(reference);
  if (curl_url_set(u.url, CURLUPART_URL, safe.c_str(), 0) != CURLUE_OK) return {};
  return u.get(CURLUPART_URL);
}

bool isAddress(std::string_view host) {
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  const std::string inner(bracketed ? host.substr(1, host.size() - 2) : host);
  unsigned char address[16];
  if (bracketed) return inet_pton(AF_INET6, inner.c_str(), address) == 1;
  return inet_pton(AF_INET, inner.c_str(), address) == 1;
}

Transfer::Transfer() {
  if (globalSetUp != CURLE_OK) return;
  easy_ = curl_easy_init();
  multi_ = MultiPool::instance().take();
  if (!easy_ || !multi_) return;
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy_, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  {
    std::lock_guard lock(trust().mutex);
    if (!trust().pemFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, trust().pemFile.c_str());
  }
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // Called once the hop's connection (proxy tunnel and TLS included) is up, just before
  // the request goes out: the end of the connect phase.
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
}

Transfer::~Transfer() {
  if (attached_) curl_multi_remove_handle(multi_, easy_);
  if (easy_) curl_easy_cleanup(easy_);
  MultiPool::instance().give(multi_);
  curl_slist_free_all(headerList_);
  curl_slist_free_all(crossOriginList_);
}

bool Transfer::start() {
  if (!easy_ || !multi_ || ended_ || attached_) return false;
  UrlOrigin first = std::move(request_.origin);
  if (first.scheme.empty() && !parseUrlOrigin(request_.url, first)) {
    fail(Failure::setup);
    return false;
  }
  firstOrigin_ = first.origin();
  // Exactly the caller's lines go out: switch off what libcurl would add by itself.
  std::vector<std::string> lines = request_.headerLines;
  for (std::string_view own : {"Accept:", "Expect:", "Content-Type:"})
    if (!hasHeader(lines, own)) lines.emplace_back(own);
  bool listed = appendAll(headerList_, lines);
  if (listed && std::any_of(lines.begin(), lines.end(), carriesCredentials)) {
    std::erase_if(lines, carriesCredentials);
    listed = appendAll(crossOriginList_, lines);
  }
  if (!listed) {
    fail(Failure::setup);
    return false;
  }
  if (callLimit_.count() > 0) deadline_ = std::chrono::steady_clock::now() + callLimit_;
  hopUrl_ = request_.url;
  hopMethod_ = request_.method;
  hopSendsBody_ = request_.sendBody;
  if (!beginHop(true, std::move(first.scheme), std::move(first.host))) {
    fail(Failure::setup);
    return false;
  }
  return true;
}

bool Transfer::beginHop(bool sameOrigin, std::string scheme, std::string host) {
  hopScheme_ = std::move(scheme);
  hopHost_ = std::move(host);
  hopHeaders_.clear();
  hopRedirects_ = false;
  connected_ = false;
  requestBase_ = 0;
  progress_ = 0;
  requestStarted_ = false;
  lastActivity_ = std::chrono::steady_clock::now();

  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, hopUrl_.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER,
                   sameOrigin || !crossOriginList_ ? headerList_ : crossOriginList_);
  curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  const bool head = hopMethod_ == "HEAD";
  // A HEAD response has no body whatever its headers say. libcurl sends no body with its
  // own HEAD, so a HEAD that carries one goes out as a custom verb and the exchange ends
  // as soon as its final headers are in.
  if (head && !hopSendsBody_) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  endsAtHeaders_ = head && hopSendsBody_;
  if (hopSendsBody_) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request_.body.data());
  }
  const bool plain = (hopMethod_ == "GET" && !hopSendsBody_) || (head && !hopSendsBody_) ||
                     (hopMethod_ == "POST" && hopSendsBody_);
  if (!plain) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hopMethod_.c_str());

  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(connectLimit_.count()));
  // No proxy from the environment, no credentials, unless the hop's setup names them.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_USERNAME, nullptr);
  curl_easy_setopt(e, CURLOPT_PASSWORD, nullptr);
  curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, nullptr);
  curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, nullptr);
  if (hopSetup_) hopSetup_(e, Hop{hopUrl_, hopScheme_, hopHost_, sameOrigin});

  if (curl_multi_add_handle(multi_, e) != CURLM_OK) return false;
  attached_ = true;
  return true;
}

void Transfer::fail(Failure failure, CURLcode result) {
  if (attached_) {
    curl_multi_remove_handle(multi_, easy_);
    attached_ = false;
  }
  ended_ = true;
  failure_ = failure;
  curlResult_ = result;
}

void Transfer::endHop(CURLcode result) {
  curl_multi_remove_handle(multi_, easy_);
  attached_ = false;
  if (result != CURLE_OK) return fail(Failure::transfer, result);
  if (!hopRedirects_) {
    ended_ = true;
    return;
  }
  if (hops_ >= redirects_.maxRedirects) return fail(Failure::tooManyRedirects);
  ++hops_;
  hopUrl_ = std::move(nextUrl_);
  // As browsers do: 303 turns anything but HEAD into GET, 301 and 302 turn POST into GET.
  if ((nextStatus_ == 303 && hopMethod_ != "HEAD") ||
      ((nextStatus_ == 301 || nextStatus_ == 302) && hopMethod_ == "POST")) {
    hopMethod_ = "GET";
    hopSendsBody_ = false;
  }
  const bool sameOrigin = next_.origin() == firstOrigin_;
  if (!beginHop(sameOrigin, std::move(next_.scheme), std::move(next_.host))) fail(Failure::setup);
}

void Transfer::headerBlockDone() {
  const int status = statusOf(hopHeaders_);
  if (status >= 100 && status < 200 && status != 101) {
    hopHeaders_.clear();  // an interim response; the real one follows
    return;
  }
  if (redirects_.follow &&
      (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)) {
    const std::string location = headerValue(hopHeaders_, "Location:");
    std::string target = location.empty() ? std::string() : resolveUrl(hopUrl_, location);
    UrlOrigin next;
    if (!target.empty() && parseUrlOrigin(target, next) &&
        (next.scheme == "https" || (next.scheme == "http" && hopScheme_ == "http"))) {
      hopRedirects_ = true;
      nextUrl_ = std::move(target);
      next_ = std::move(next);
      nextStatus_ = status;
      return;
    }
  }
  finalHeaders_ = hopHeaders_ + "\r\n";
  finalStatus_ = status;
  headersDone_ = true;
}

// The callbacks run inside libcurl: nothing may be thrown through it. Running out of
// memory here ends the transfer as a write error.
size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) try {
  auto& t = *static_cast<Transfer*>(self);
  const size_t n = size * count;
  t.lastActivity_ = std::chrono::steady_clock::now();
  std::string_view line(data, n);
  if (t.headersDone_ || (t.hopRedirects_ && !line.starts_with("HTTP/"))) return n;  // trailers
  if (line.starts_with("HTTP/")) t.hopHeaders_.clear();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    t.headerBlockDone();
    return n;
  }
  t.hopHeaders_.append(line);
  t.hopHeaders_ += "\r\n";
  return n;
} catch (...) {
  return 0;
}

size_t Transfer::onBody(char* data, size_t size, size_t count, void* self) try {
  auto& t = *static_cast<Transfer*>(self);
  const size_t n = size * count;
  t.lastActivity_ = std::chrono::steady_clock::now();
  // A redirect's body is not wanted, nor anything after a HEAD's headers.
  if (t.hopRedirects_ || !t.headersDone_ || t.endsAtHeaders_) return n;
  if (t.bodyOffset_ > 0 && t.bodyOffset_ == t.body_.size()) {
    t.body_.clear();
    t.bodyOffset_ = 0;
  }
  t.body_.append(data, n);
  return n;
} catch (...) {
  return 0;
}

int Transfer::onConnected(void* self, char*, char*, int, int) {
  auto& t = *static_cast<Transfer*>(self);
  t.connected_ = true;
  t.lastActivity_ = std::chrono::steady_clock::now();
  // A proxy's CONNECT counts as request bytes too; ours are what comes after it.
  long before = 0;
  curl_easy_getinfo(t.easy_, CURLINFO_REQUEST_SIZE, &before);
  t.requestBase_ = before;
  return CURL_PREREQFUNC_OK;
}

// What the hop has moved so far, read after each step of libcurl: whether the request has
// gone out, and when the peer last took or gave data.
void Transfer::noteProgress() {
  if (!connected_) return;
  long requestBytes = 0, headerBytes = 0;
  curl_off_t up = 0, down = 0;
  curl_easy_getinfo(easy_, CURLINFO_REQUEST_SIZE, &requestBytes);
  curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &up);
  curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &headerBytes);
  curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &down);
  const curl_off_t moved = curl_off_t(requestBytes) + up + headerBytes + down;
  if (moved != progress_) {
    progress_ = moved;
    lastActivity_ = std::chrono::steady_clock::now();
  }
  if (curl_off_t(requestBytes) > requestBase_) requestStarted_ = true;
  if (!requestStarted_) return;
  // Out once the body is, or once the peer answers.
  const bool bodyOut = !hopSendsBody_ || up >= curl_off_t(request_.body.size());
  if (bodyOut || headerBytes > 0 || down > 0) sent_ = true;
}

std::chrono::milliseconds Transfer::idleLimit() const { return sent_ ? receiveIdle_ : sendIdle_; }

template <class Done>
void Transfer::drive(Done done) {
  while (!ended_ && !done()) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    noteProgress();
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_ && attached_)
        endHop(msg->data.result);
    }
    if (headersDone_ && endsAtHeaders_ && attached_) {
      curl_multi_remove_handle(multi_, easy_);
      attached_ = false;
      ended_ = true;
    }
    if (ended_ || done()) break;

    const auto now = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds(1000);
    if (callLimit_.count() > 0) {
      if (now >= deadline_) return fail(Failure::timeout, CURLE_OPERATION_TIMEDOUT);
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now));
    }
    if (requestStarted_) {
      const auto limit = idleLimit();
      if (limit.count() > 0) {
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity_);
        if (idle >= limit) return fail(Failure::timeout, CURLE_OPERATION_TIMEDOUT);
        wait = std::min(wait, limit - idle);
      }
    }
    curl_multi_poll(multi_, nullptr, 0, int(std::max<long long>(wait.count(), 1)), nullptr);
  }
}

long long Transfer::contentLength() const {
  curl_off_t length = -1;
  if (!headersDone_ || curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
    return -1;
  return length;
}

bool Transfer::waitUntilSent() {
  drive([this] { return sent_ || headersDone_; });
  return sent_ || headersDone_;
}

bool Transfer::waitForHeaders() {
  drive([this] { return headersDone_; });
  return headersDone_;
}

std::size_t Transfer::waitForData() {
  drive([this] { return buffered() > 0; });
  return buffered();
}

std::size_t Transfer::read(char* out, std::size_t size) {
  const std::size_t n = std::min(size, buffered());
  if (n == 0) return 0;
  std::memcpy(out, body_.data() + bodyOffset_, n);
  bodyOffset_ += n;
  if (bodyOffset_ == body_.size()) {
    body_.clear();
    bodyOffset_ = 0;
  }
  return n;
}

}  // namespace curl_support
