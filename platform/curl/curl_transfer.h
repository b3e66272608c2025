// One HTTP exchange over libcurl, driven step by step on the calling thread.
//
// The request stand-ins need to tell where an exchange stopped: before the request went
// out, before a response arrived, or in the middle of the body. A plain blocking
// transfer hides that, so the exchange runs on a multi handle of its own and each wait
// drives it only as far as the caller asks: until the request is sent, until the final
// response's headers are in, until body bytes are there.
//
// Redirects are followed here, not by libcurl, so that each hop can get its own proxy,
// its credentials only on the original origin, and a policy that may refuse a hop (the
// refused redirect is then the final response). Only the final response's headers are
// kept; a redirect's body is dropped.
//
// TLS peers are always verified (certificate and host name).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace curl_support {

// A CA file to trust instead of the system's list. Only tests set it, for the
// certificates they make; verification stays on either way.
void setTestTrustAnchor(std::string pemFile);

struct Request {
  std::string url;     // absolute http or https URL, already safe for the wire
  std::string method;  // GET, POST, HEAD, PUT, ...
  std::string body;
  bool sendBody = false;                 // the body goes out, even empty (Content-Length: 0)
  std::vector<std::string> headerLines;  // checked lines, in wire order
};

struct RedirectPolicy {
  bool follow = true;
  int maxRedirects = 10;
  // Whether a hop from one absolute URL to another may be taken; not set = any
  // http or https target.
  std::function<bool(const std::string& from, const std::string& to)> allow;
};

// Called before every hop, the first included: the hop's URL and whether it is on the
// origin (scheme, host, port) of the first URL. Sets the hop's proxy and credentials.
using HopSetup = std::function<void(CURL*, const std::string& url, bool sameOrigin)>;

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
  // Limits on the name lookup and connection of one hop, and on each wait for the
  // peer to take or give data; zero means no limit of our own.
  void setConnectLimit(std::chrono::milliseconds limit) { connectLimit_ = limit; }
  void setIdleLimits(std::chrono::milliseconds send, std::chrono::milliseconds receive) {
    sendIdle_ = send;
    receiveIdle_ = receive;
  }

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
  // The absolute URL of the hop that gave the final response.
  const std::string& finalUrl() const { return hopUrl_; }
  int redirectCount() const { return hops_; }

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);

  bool beginHop();
  void endHop(CURLcode result);
  void fail(Failure failure, CURLcode result = CURLE_OK);
  void headerBlockDone();
  template <class Done>
  void drive(Done done);
  std::chrono::milliseconds idleLimit() const;

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  Request request_;
  RedirectPolicy redirects_;
  HopSetup hopSetup_;
  std::chrono::milliseconds connectLimit_{0}, sendIdle_{0}, receiveIdle_{0};

  std::string firstOrigin_;
  std::string hopUrl_;
  std::string hopMethod_;
  bool hopSendsBody_ = false;
  bool endsAtHeaders_ = false;
  bool attached_ = false;
  int hops_ = 0;

  bool requestStarted_ = false;  // some of the request has gone out
  bool headerOut_ = false;
  std::size_t bodyOut_ = 0;
  bool sent_ = false;
  std::chrono::steady_clock::time_point lastActivity_;

  std::string hopHeaders_;
  bool hopRedirects_ = false;
  std::string nextUrl_;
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

// The origin (scheme://host:port, lower case) of an absolute URL; empty when it is not one.
std::string urlOrigin(const std::string& url);
// `reference` resolved against `base`; empty when either is not usable.
std::string resolveUrl(const std::string& base, const std::string& reference);
// The scheme of an absolute URL in lower case; empty when there is none.
std::string urlScheme(const std::string& url);

}  // namespace curl_support
