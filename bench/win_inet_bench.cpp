// The service call through winInetRequest against nginx on loopback, beside the same GET
// made by plain libcurl with a fresh easy handle (the routine opens fresh handles too).
// The 1 MB pair shows what the 1024-byte read loop costs on a large body.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "http/win_inet_client.h"
#include "bench/interleaved_main.h"
#include "tests/fixtures/nginx_server.h"

namespace {

// 1024 * 1024 bytes, so a 1024-byte read loop needs 1024 reads to drain it.
constexpr std::size_t kLargeSize = 1024 * 1024;

fixtures::NginxServer& nginx() {
  // Built once on first use: the server starts and large.bin is written before any benchmark asks
  // for a URL, and the server is never deleted.
  static auto* server = [] {
    auto* s = new fixtures::NginxServer(
        {.locations = "location = /jsts/ebit/start { return 200 '{\"code\":0}'; }\n"});
    s->writeFile("large.bin", std::string(kLargeSize, 'x'));
    return s;
  }();
  return *server;
}

// nginx matches an exact location on the path alone, so the query string still gets the fixed
// {"code":0} reply.
std::string serviceUrl() { return nginx().url("/jsts/ebit/start?k=0123456789abcdef"); }

void WinInet(benchmark::State& state, const std::string& url, std::size_t size) {
  for (auto _ : state) {
    ByteArray body = winInetRequest(url);
    // Fails the run when the body is not exactly size bytes long.
    if (body.size() != size) state.SkipWithError("wrong body");
    benchmark::DoNotOptimize(body);
  }
}

size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void PlainCurl(benchmark::State& state, const std::string& url, std::size_t size) {
  // The Referer is the requested URL; curl_slist_append copies each line, and the list is built
  // once before the loop so building it is not timed.
  const std::string referer = "Referer: " + url;
  curl_slist* headers = nullptr;
  for (const char* line :
       {"Accept: */*", referer.c_str(), "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded"})
    headers = curl_slist_append(headers, line);
  for (auto _ : state) {
    std::string body;
    // A fresh easy handle per iteration means no connection is reused, so every call pays its own
    // connect.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != size)
      state.SkipWithError("wrong body");
    curl_easy_cleanup(curl);
  }
  curl_slist_free_all(headers);
}

// 10 is the length of {"code":0}.
void WinInetServiceCall(benchmark::State& state) { WinInet(state, serviceUrl(), 10); }
void PlainCurlServiceCall(benchmark::State& state) { PlainCurl(state, serviceUrl(), 10); }
void WinInetLargeBody(benchmark::State& state) {
  WinInet(state, nginx().url("/large.bin"), kLargeSize);
}
void PlainCurlLargeBody(benchmark::State& state) {
  PlainCurl(state, nginx().url("/large.bin"), kLargeSize);
}

// Each runs for at least 0.3 s, so a loopback call, far shorter, is averaged over many iterations.
BENCHMARK(WinInetServiceCall)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(PlainCurlServiceCall)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(WinInetLargeBody)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(PlainCurlLargeBody)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

}  // namespace

// runInterleaved takes the place of BENCHMARK_MAIN and gets the command line unchanged.
int main(int argc, char** argv) { return runInterleaved(argc, argv); }
