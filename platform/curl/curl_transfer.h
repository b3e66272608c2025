// One HTTP exchange over libcurl, driven step by step on the calling thread.
//
// The request stand-ins need to tell where an exchange stopped: before the request went
// out, before a response arrived, or in the middle of the body. A plain blocking
// transfer hides that, so the exchange runs on a multi handle of its own and each wait
// drives it only as far as the caller asks: until the request is sent, until the final
// response's headers are in, until body bytes are there.
//
// Redirects are followed here, not by libcurl, so that each hop can get its own proxy
// and credentials, and never from https to plain http (that redirect is then the final
// response). Only the final response's headers are kept; a redirect's body is dropped.
// On a hop to another origin (scheme, host, port) the caller's Cookie, Authorization and
// Proxy-Authorization lines stay behind, as browsers do.
//
// Time: the connect limit bounds the name lookup, connection and TLS handshake of each
// hop, each idle limit a wait for the peer to take or give data, and the call limit the
// whole exchange from start() to the end of the body, redirects included, whatever the
// peer sends.
//
// TLS peers are always verified (certificate and host name).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace curl_support {

// A CA file to trust instead of the system's list. Only tests set it, for the
// certificates they make; verification stays on either way.
void setTestTrustAnchor(std::string pemFile);

// The parts of an absolute http or https URL that decide where it goes.
struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 literal in brackets
  std::string port;    // the scheme's default when the URL names none
  std::string origin() const { return scheme + "://" + host + ":" + port; }
};
struct Request {
  std::string url;     // absolute http or https URL, already safe for the wire
  UrlOrigin origin;    // the URL's origin when the caller built it from these parts; else empty
  std::string method;  // GET, POST, HEAD, PUT, ...
  std::string body;
  bool sendBody = false;                 // the body goes out, even empty (Content-Length: 0)
  std::vector<std::string> headerLines;  // checked lines, in wire order
};

struct RedirectPolicy {
  bool follow = true;
  int maxRedirects = 10;
};

// One hop of an exchange, the first included.
struct Hop {
  const std::string& url;
  std::string_view scheme;  // "http" or "https"
  std::string_view host;    // as in the URL (an IPv6 literal in brackets)
  bool sameOrigin;          // on the origin of the first URL
};

// Called before every hop: sets the hop's proxy and credentials.
using HopSetup = std::function<void(CURL*, const Hop&)>;

class Transfer {
 public:
  enum class Failure { none, setup, transfer, timeout, tooManyRedirects, refusedRedirect };

  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The easy handle, for options that hold for every hop (cookie engine, share).
  CURL* handle() const { return easy_; }

  void setRequest(Request request) { request_ = std::move(request); }
  void setRedirects(RedirectPolicy policy) { redirects_ = std::move(policy); }
  void setHopSetup(HopSetup setup) { hopSetup_ = std::move(setup); }
  // Limits on the name lookup and connection of one hop, on each wait for the peer to
  // take or give data, and on the whole exchange; zero means no limit of our own. A hop
  // setup may change the connect limit of its hop (CURLOPT_CONNECTTIMEOUT_MS).
  void setConnectLimit(std::chrono::milliseconds limit) { connectLimit_ = limit; }
  void setIdleLimits(std::chrono::milliseconds send, std::chrono::milliseconds receive) {
    sendIdle_ = send;
    receiveIdle_ = receive;
  }
  void setCallLimit(std::chrono::milliseconds limit) { callLimit_ = limit; }

  // Begins the first hop. False when it could not be set up.
  bool start();

  // Drives the exchange until the request has gone out. False when the exchange ended
  // before that (no such host, connection refused, TLS refused, time-out).
  bool waitUntilSent();
  // Drives until the final response's headers are complete. False when the exchange
  // ended without them.
  bool waitForHeaders();
  // Drives until body bytes are buffered or the exchange has ended; gives the number
  // buffered.
  std::size_t waitForData();
  // Moves up to `size` buffered bytes out.
  std::size_t read(char* out, std::size_t size);

  bool ended() const { return ended_; }
  Failure failure() const { return failure_; }
  CURLcode curlResult() const { return curlResult_; }
  bool headersComplete() const { return headersDone_; }
  std::size_t buffered() const { return body_.size() - bodyOffset_; }

  // The final response's status line and header lines, each ended by CR LF, then an
  // empty line.
  const std::string& rawHeaders() const { return finalHeaders_; }
  int status() const { return finalStatus_; }
  // The final response's announced body length; -1 when it names none.
  long long contentLength() const;
  // The absolute URL of the hop that gave the final response.
  const std::string& finalUrl() const { return hopUrl_; }
  int redirectCount() const { return hops_; }

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static int onConnected(void* self, char*, char*, int, int);

  bool beginHop(bool sameOrigin, std::string scheme, std::string host);
  void endHop(CURLcode result);
  void fail(Failure failure, CURLcode result = CURLE_OK);
  void headerBlockDone();
  void noteProgress();
  template <class Done>
  void drive(Done done);
  std::chrono::milliseconds idleLimit() const;

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_slist* crossOriginList_ = nullptr;  // without the caller's credentials; null: none to hold back
  Request request_;
  RedirectPolicy redirects_;
  HopSetup hopSetup_;
  std::chrono::milliseconds connectLimit_{0}, sendIdle_{0}, receiveIdle_{0}, callLimit_{0};
  std::chrono::steady_clock::time_point deadline_;

  std::string firstOrigin_;
  std::string hopUrl_;
  std::string hopMethod_;
  std::string hopScheme_, hopHost_;
  bool hopSendsBody_ = false;
  bool endsAtHeaders_ = false;
  bool attached_ = false;
  int hops_ = 0;

  bool connected_ = false;       // the hop's connection is up and the request may go
  curl_off_t requestBase_ = 0;   // request bytes counted before ours (a proxy's CONNECT)
  curl_off_t progress_ = 0;      // bytes moved either way, for the idle limits
  bool requestStarted_ = false;  // some of the request has gone out
  bool sent_ = false;
  std::chrono::steady_clock::time_point lastActivity_;

  std::string hopHeaders_;
  bool hopRedirects_ = false;
  std::string nextUrl_;
  UrlOrigin next_;
  int nextStatus_ = 0;
  bool headersDone_ = false;
  std::string finalHeaders_;
  int finalStatus_ = 0;

  std::string body_;
  std::size_t bodyOffset_ = 0;

  bool ended_ = false;
  Failure failure_ = Failure::none;
  CURLcode curlResult_ = CURLE_OK;
};

// False when `url` is not an absolute URL that libcurl takes.
bool parseUrlOrigin(const std::string& url, UrlOrigin& out);
// `reference` resolved against `base`; empty when either is not usable.
std::string resolveUrl(const std::string& base, const std::string& reference);
// Whether a host (as it stands in a URL) is an IP address, which needs no name lookup.
bool isAddress(std::string_view host);

}  // namespace curl_support
