// Parsing and writing a 1 MiB JSON document: ScriptJson (GBK in and out) beside
// nlohmann/json's own DOM parse and dump of the same text (UTF-8). On a busy machine run
// with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/codepage/code_page.h"
#include "script/script_json.h"

namespace {

// Records like a service's replies: numbers of every form, short and long strings,
// some Chinese and escapes, nested objects and arrays.
std::string makeDocument(std::size_t size, bool chinese) {
  const std::string success = chinese ? "成功" : "ok";
  const std::string user = chinese ? "用户" : "user";
  const std::string speedUp = chinese ? " 宽带提速" : " speed-up";
  std::string text = "{\"code\":0,\"msg\":\"" + success + "\",\"list\":[";
  for (int i = 0; text.size() < size; ++i) {
    if (i > 0) text += ',';
    text += "{\"id\":" + std::to_string(i * 7919) +
            ",\"price\":" + std::to_string(i) + "." + std::to_string(i % 97 + 1) +
            ",\"ratio\":" + std::to_string(1.0 / (i + 3)) +
            ",\"name\":\"" + user + std::to_string(i) + speedUp + "\"" +
            ",\"url\":\"http://example.net/a/b?c=" + std::to_string(i) + "&d=\\\"q\\\"\\n\"" +
            ",\"active\":" + (i % 3 ? "true" : "false") +
            ",\"tags\":[\"a\",\"bb\",\"ccc\"," + std::to_string(-i) + ",null]" +
            ",\"geo\":{\"lat\":" + std::to_string(30.5 + i * 1e-4) +
            ",\"lng\":" + std::to_string(114.25 - i * 1e-4) + ",\"big\":1.5e300}}";
  }
  text += "]}";
  return text;
}

// Argument 1: with Chinese texts (every record needs code-page conversion); 0: ASCII only.
const std::string& utf8Document(const benchmark::State& state) {
  static const std::string ascii = makeDocument(1 << 20, false);
  static const std::string chinese = makeDocument(1 << 20, true);
  return state.range(0) ? chinese : ascii;
}

const std::string& gbkDocument(const benchmark::State& state) {
  static const std::string ascii = makeDocument(1 << 20, false);  // ASCII is the same in GBK
  static const std::string chinese = gbkFromUtf8(makeDocument(1 << 20, true));
  return state.range(0) ? chinese : ascii;
}

void BM_ScriptJsonParseStringify(benchmark::State& state) {
  const std::string& text = gbkDocument(state);
  for (auto _ : state) {
    ScriptJson json;
    benchmark::DoNotOptimize(json.jsonParse(text));
    GbkText out = json.jsonStringify();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScriptJsonParseStringify)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseDump(benchmark::State& state) {
  const std::string& text = utf8Document(state);
  for (auto _ : state) {
    nlohmann::json json = nlohmann::json::parse(text);
    std::string out = json.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseDump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScriptJsonParse(benchmark::State& state) {
  const std::string& text = gbkDocument(state);
  for (auto _ : state) {
    ScriptJson json;
    benchmark::DoNotOptimize(json.jsonParse(text));
  }
}
BENCHMARK(BM_ScriptJsonParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = utf8Document(state);
  for (auto _ : state) {
    nlohmann::json json = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(json.size());
  }
}
BENCHMARK(BM_NlohmannParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScriptJsonStringify(benchmark::State& state) {
  ScriptJson json;
  json.jsonParse(gbkDocument(state));
  for (auto _ : state) {
    GbkText out = json.jsonStringify();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScriptJsonStringify)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  nlohmann::json json = nlohmann::json::parse(utf8Document(state));
  for (auto _ : state) {
    std::string out = json.dump();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_NlohmannDump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
