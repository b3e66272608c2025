// The worker's whole road (key fetch, service call, JSON read of "code", outcome text)
// against nginx on loopback, beside two plain libcurl requests of the same URLs and a
// plain JSON parse (nlohmann) in one run.
//
// The tests' build asks 127.0.0.1:18080, so run it in a network namespace of its own:
//   tests/support/private_network.sh build/default/bench/bench_worker
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/app_texts.h"
#include "app/speed_up_worker.h"
#include "settings.h"
#include "tests/fixtures/nginx_server.h"

namespace {

fixtures::NginxServer& service() {
  static auto* server = new fixtures::NginxServer(
      {.locations = "location = /Index/encrypchar.html { return 200 '\"0123456789abcdef\"'; }\n"
                    "location = /jsts/ebit/start { default_type application/json;"
                    " return 200 '{\"code\":-21523,\"msg\":\"ok\"}'; }\n",
       .port = 18080});
  return *server;
}

// What the worker writes, without the window.
GbkText outcome(const GbkText& code) {
  const AppTexts& t = appTexts();
  if (code == "0") return t.successText;
  if (code == "-21523") return t.alreadyDoneText;
  return t.errorTextLead + code + t.feedbackTail;
}

void WorkerRoad(benchmark::State& state) {
  service();
  for (auto _ : state) {
    GbkText text = outcome(requestSpeedUp(fetchKey()));
    if (text != appTexts().alreadyDoneText) state.SkipWithError("wrong outcome");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(WorkerRoad)->Unit(benchmark::kMicrosecond)->MinTime(2);

size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string fetch(const std::string& url, const char* body) {
  std::string reply;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (body) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return reply;
}

void PlainCurlAndJson(benchmark::State& state) {
  service();
  for (auto _ : state) {
    std::string key = fetch(settings::keyPageUrl, " ");
    std::erase(key, '"');
    const auto reply = nlohmann::json::parse(fetch(settings::serviceUrlPrefix + key, nullptr));
    GbkText text = outcome(reply.at("code").dump());
    if (text != appTexts().alreadyDoneText) state.SkipWithError("wrong outcome");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(PlainCurlAndJson)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
