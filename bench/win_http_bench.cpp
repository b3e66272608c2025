// The key fetch through winHttpRequest against nginx on loopback, beside the same POST
// made by plain libcurl with a fresh easy handle (the routine opens fresh handles too).
// Also the time of a call that meets a 1-second stall.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "http/win_http_client.h"
#include "bench/interleaved_main.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/recording_server.h"

namespace {

// Made once and never deleted, so the server stays up for every benchmark in the run; its one
// location answers with a fixed quoted body.
fixtures::NginxServer& nginx() {
  static auto* server = new fixtures::NginxServer(
      {.locations = "location = /Index/encrypchar.html { return 200 '\"0123456789abcdef\"'; }\n"});
  return *server;
}

void WinHttpKeyFetch(benchmark::State& state) {
  const std::string url = nginx().url("/Index/encrypchar.html");
  for (auto _ : state) {
    GbkText key = winHttpRequest(url, 1, GbkText(" "));
    // The 16 characters come back inside quotes, so a full reply is 18 bytes; any other length
    // marks the run as failed.
    if (key.size() != 18) state.SkipWithError("no key");
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(WinHttpKeyFetch)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

// libcurl write callback: appends size * count bytes to the string given as CURLOPT_WRITEDATA and
// returns that count, since any other return would end the transfer with an error.
size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void PlainCurlKeyFetch(benchmark::State& state) {
  const std::string url = nginx().url("/Index/encrypchar.html");
  const char* lines[] = {
      "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
      "Accept: text/html, application/xhtml+xml, */*", "Accept-Encoding: gbk, GB2312",
      "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
      "Cache-Control: no-cache", "Expect:"};
  // The header list is built before the loop and freed after it, so only the requests are timed;
  // the empty "Expect:" line stops libcurl from adding that header itself.
  curl_slist* headers = nullptr;
  for (const char* line : lines) headers = curl_slist_append(headers, line);
  for (auto _ : state) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, " ");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // An empty proxy makes libcurl ignore any proxy set in the environment, so requests stay on
    // loopback.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != 18) state.SkipWithError("no key");
    curl_easy_cleanup(curl);
  }
  curl_slist_free_all(headers);
}
BENCHMARK(PlainCurlKeyFetch)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

void WinHttpMeetsAOneSecondStall(benchmark::State& state) {
  fixtures::RecordingServer server;
  server.respondWith(fixtures::Response().stall());
  const std::string url = server.url("/");
  for (auto _ : state) {
    GbkText status;
    winHttpRequest(url, 1, GbkText(" "), nullptr, nullptr, {}, nullptr, {}, {}, {}, {}, {}, {}, 1,
                   nullptr, &status);
    benchmark::DoNotOptimize(status);
  }
}
// Each iteration waits out the stall, so three iterations in a single repetition keep the run to a
// few seconds.
BENCHMARK(WinHttpMeetsAOneSecondStall)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1);

}  // namespace

int main(int argc, char** argv) { return runInterleaved(argc, argv); }
