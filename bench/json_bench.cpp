// Parsing and writing 1 MiB and 20 MiB JSON documents: ScriptJson (GBK in and out)
// beside RapidJSON's DOM (Document::Parse with its default flags, Writer into a
// StringBuffer) and nlohmann/json's DOM (parse, dump), both on the same text in UTF-8.
// Arguments: size in MiB, then the text (json_documents.h): 0 ASCII records, 1 records
// with a few Chinese words (every record crosses the code page), 2 a Chinese-heavy feed
// (mostly Chinese strings, as a Chinese site replies).
//
// Each benchmark also reports bytes_per_value: the heap a parsed document holds (glibc's
// count of bytes in use, before and after) over the number of values in it.
//
// The heap is told to keep what is freed (mallopt below), for every library alike: on
// this machine a fresh page costs more than parsing it, and glibc's trimming depends on
// which benchmark ran before, so without it the figures measure page faults.
//
// On a busy machine run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// and compare medians.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <utility>

#include "bench/json_documents.h"
#include "platform/codepage/code_page.h"
#include "script/script_json.h"

namespace {

struct Texts {
  std::string utf8;
  std::string gbk;
};

const Texts& texts(const benchmark::State& state) {
  static std::map<std::pair<std::int64_t, std::int64_t>, Texts> cache;
  auto key = std::make_pair(state.range(0), state.range(1));
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::string utf8 = json_documents::utf8Document(static_cast<json_documents::Kind>(state.range(1)),
                                                    static_cast<std::size_t>(state.range(0)) << 20);
    std::string gbk = gbkFromUtf8(utf8);
    it = cache.emplace(key, Texts{std::move(utf8), std::move(gbk)}).first;
  }
  return it->second;
}

std::size_t valuesIn(const rapidjson::Value& value) {
  std::size_t count = 1;
  if (value.IsArray()) {
    for (const auto& element : value.GetArray()) count += valuesIn(element);
  } else if (value.IsObject()) {
    for (const auto& member : value.GetObject()) count += valuesIn(member.value);
  }
  return count;
}

std::size_t valueCount(const benchmark::State& state) {
  rapidjson::Document document;
  document.Parse(texts(state).utf8.data(), texts(state).utf8.size());
  return valuesIn(document);
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

// The heap held by what `parse` returns, per value of the document.
template <typename Parse>
double bytesPerValue(const benchmark::State& state, Parse parse) {
  std::size_t before = heapInUse();
  auto document = parse();
  std::size_t after = heapInUse();
  benchmark::DoNotOptimize(&document);
  return static_cast<double>(after - before) / static_cast<double>(valueCount(state));
}

void report(benchmark::State& state, std::size_t bytes, double perValue) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes_per_value"] = perValue;
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"MiB", "text"})->Unit(benchmark::kMillisecond);
  for (int size : {1, 20}) {
    for (int text : {0, 1, 2}) b->Args({size, text});
  }
}

ScriptJson parseScript(const std::string& gbk) {
  ScriptJson json;
  json.jsonParse(gbk);
  return json;
}

std::unique_ptr<rapidjson::Document> parseRapid(const std::string& utf8) {
  auto document = std::make_unique<rapidjson::Document>();
  document->Parse(utf8.data(), utf8.size());
  return document;
}

void BM_ScriptJsonParseStringify(benchmark::State& state) {
  const std::string& text = texts(state).gbk;
  for (auto _ : state) {
    ScriptJson json;
    benchmark::DoNotOptimize(json.jsonParse(text));
    GbkText out = json.jsonStringify();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, text.size(), bytesPerValue(state, [&] { return parseScript(text); }));
}
BENCHMARK(BM_ScriptJsonParseStringify)->Apply(sizes);

void BM_RapidJsonParseWrite(benchmark::State& state) {
  const std::string& text = texts(state).utf8;
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  report(state, text.size(), bytesPerValue(state, [&] { return parseRapid(text); }));
}
BENCHMARK(BM_RapidJsonParseWrite)->Apply(sizes);

void BM_NlohmannParseDump(benchmark::State& state) {
  const std::string& text = texts(state).utf8;
  for (auto _ : state) {
    nlohmann::json json = nlohmann::json::parse(text);
    std::string out = json.dump();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, text.size(), bytesPerValue(state, [&] { return nlohmann::json::parse(text); }));
}
BENCHMARK(BM_NlohmannParseDump)->Apply(sizes);

// The two halves apart.

void BM_ScriptJsonParse(benchmark::State& state) {
  const std::string& text = texts(state).gbk;
  for (auto _ : state) {
    ScriptJson json;
    benchmark::DoNotOptimize(json.jsonParse(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScriptJsonParse)->Apply(sizes);

void BM_RapidJsonParse(benchmark::State& state) {
  const std::string& text = texts(state).utf8;
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(document.IsObject());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Apply(sizes);

void BM_ScriptJsonStringify(benchmark::State& state) {
  ScriptJson json = parseScript(texts(state).gbk);
  for (auto _ : state) {
    GbkText out = json.jsonStringify();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts(state).gbk.size()));
}
BENCHMARK(BM_ScriptJsonStringify)->Apply(sizes);

void BM_RapidJsonWrite(benchmark::State& state) {
  auto document = parseRapid(texts(state).utf8);
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document->Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts(state).utf8.size()));
}
BENCHMARK(BM_RapidJsonWrite)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
