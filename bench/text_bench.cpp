// findText (exact and case-blind) and replaceText beside memmem on the same text, in one
// run: 1 MiB and 10 MiB of mostly-Chinese GBK text and of mostly-ASCII HTML, with the
// sought text only at the very end (so every search scans it all and all of them find
// the same place). The growth benchmarks go from 1 KiB to 10 MiB and should stay flat per
// byte (linear time), the worst cases included. On a busy machine run with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
// Run: build/default/bench/bench_text
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "platform/codepage/code_page.h"
#include "platform/text/gbk_text.h"

namespace {

enum Kind { kChinese = 0, kHtml = 1 };

// Chinese prose: common characters, full-width punctuation, now and then a number,
// a Latin word or a line break.
std::string chineseText(size_t bytes) {
  std::mt19937 random(1);
  std::u16string units;
  std::string text;
  while (text.size() < bytes) {
    units.clear();
    for (int i = 0; i < 200; ++i) {
      const unsigned r = random() % 100;
      if (r < 90)
        units.push_back(static_cast<char16_t>(0x4E00 + random() % 0x51A6));
      else if (r < 96)
        units.push_back(u"，。、；：“”"[random() % 7]);
      else if (r < 98)
        units += u"2024";
      else
        units += u" Web ";
    }
    units += u"\n";
    text += utf16ToGbk(units);
  }
  text.resize(bytes);
  // Never end in a lone lead byte, so the sought text appended stands on its own.
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x80) text.back() = '\n';
  return text;
}

// A web page: tags, attributes and links, with a Chinese sentence now and then.
std::string htmlText(size_t bytes) {
  std::mt19937 random(2);
  const std::string chinese = gbkFromUtf8("宽带提速服务说明");
  std::string text = "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>" + chinese +
                     "</title></head><body>\n";
  while (text.size() < bytes) {
    const int id = static_cast<int>(random() % 100000);
    text += "<div class=\"item item-" + std::to_string(id % 7) + "\"><a href=\"/news/" +
            std::to_string(id) + ".html\" target=\"_blank\">";
    if (random() % 4 == 0) text += chinese;
    text += "Article " + std::to_string(id) + "</a><span class=\"date\">2024-05-" +
            std::to_string(10 + id % 20) + "</span></div>\n";
  }
  text.resize(bytes);
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x80) text.back() = '\n';
  return text;
}

struct Case {
  std::string text;
  std::string sought;       // as it stands in the text
  std::string soughtUpper;  // the case-blind search's form
};

Case makeCase(Kind kind, size_t bytes) {
  Case c;
  c.sought = kind == kChinese ? gbkFromUtf8("speedup终点") : "speedup-final";
  c.soughtUpper = kind == kChinese ? gbkFromUtf8("SpeedUp终点") : "SpeedUp-FINAL";
  c.text = kind == kChinese ? chineseText(bytes) : htmlText(bytes);
  c.text += c.sought;
  return c;
}

const Case& cachedCase(Kind kind, size_t bytes) {
  static std::map<std::pair<int, size_t>, Case> cases;
  auto it = cases.find({kind, bytes});
  if (it == cases.end()) {
    it = cases.emplace(std::pair{static_cast<int>(kind), bytes}, makeCase(kind, bytes)).first;
    // Every search of the run must find the same place.
    const Case& c = it->second;
    const int expected = static_cast<int>(c.text.size() - c.sought.size()) + 1;
    const void* hit = memmem(c.text.data(), c.text.size(), c.sought.data(), c.sought.size());
    if (hit != c.text.data() + expected - 1 || findText(c.text, c.sought) != expected ||
        findText(c.text, c.soughtUpper, {}, true) != expected)
      std::abort();
  }
  return it->second;
}

void setBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.SetComplexityN(static_cast<int64_t>(bytes));
}

// Arguments: kind (0 Chinese, 1 HTML), size in bytes.
void BM_Memmem(benchmark::State& state) {
  const Case& c =
      cachedCase(static_cast<Kind>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        memmem(c.text.data(), c.text.size(), c.sought.data(), c.sought.size()));
  setBytes(state, c.text.size());
}

void BM_FindText(benchmark::State& state) {
  const Case& c =
      cachedCase(static_cast<Kind>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(findText(c.text, c.sought));
  setBytes(state, c.text.size());
}

void BM_FindTextIgnoreCase(benchmark::State& state) {
  const Case& c =
      cachedCase(static_cast<Kind>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(findText(c.text, c.soughtUpper, {}, true));
  setBytes(state, c.text.size());
}

void BM_ReplaceText(benchmark::State& state) {
  const Case& c =
      cachedCase(static_cast<Kind>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    GbkText out = replaceText(c.text, c.sought, "#", {}, {}, true);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, c.text.size());
}

void BM_ReplaceTextIgnoreCase(benchmark::State& state) {
  const Case& c =
      cachedCase(static_cast<Kind>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    GbkText out = replaceText(c.text, c.soughtUpper, "#");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, c.text.size());
}

// A byte-wise replace over memmem: what replacing costs without the character rule.
void BM_MemmemReplace(benchmark::State& state) {
  const Case& c =
      cachedCase(static_cast<Kind>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    std::string out;
    out.reserve(c.text.size());
    size_t pos = 0;
    while (const void* hit =
               memmem(c.text.data() + pos, c.text.size() - pos, c.sought.data(), c.sought.size())) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - c.text.data());
      out.append(c.text, pos, at - pos).append("#");
      pos = at + c.sought.size();
    }
    out.append(c.text, pos);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, c.text.size());
}

void sideBySide(benchmark::internal::Benchmark* b) {
  for (int kind : {kChinese, kHtml})
    for (int64_t size : {int64_t{1} << 20, int64_t{10} << 20}) b->Args({kind, size});
  b->ArgNames({"html", "bytes"});
}
BENCHMARK(BM_Memmem)->Apply(sideBySide);
BENCHMARK(BM_FindText)->Apply(sideBySide);
BENCHMARK(BM_FindTextIgnoreCase)->Apply(sideBySide);
BENCHMARK(BM_MemmemReplace)->Apply(sideBySide);
BENCHMARK(BM_ReplaceText)->Apply(sideBySide);
BENCHMARK(BM_ReplaceTextIgnoreCase)->Apply(sideBySide);

// Growth from 1 KiB to 10 MiB on Chinese text: flat per byte.
void growth(benchmark::internal::Benchmark* b) {
  b->ArgNames({"html", "bytes"});
  for (int64_t size = 1 << 10; size <= (10 << 20); size *= 4) b->Args({kChinese, size});
  b->Args({kChinese, 10 << 20});
  b->Complexity(benchmark::oN);
}
BENCHMARK(BM_FindText)->Name("Growth/FindText")->Apply(growth);
BENCHMARK(BM_FindTextIgnoreCase)->Name("Growth/FindTextIgnoreCase")->Apply(growth);
BENCHMARK(BM_ReplaceText)->Name("Growth/ReplaceText")->Apply(growth);

// Worst cases. Argument: text size in bytes.
// A 512-byte "a...ab" in a text of "a": every byte starts a near match.
void BM_WorstNearMatches(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  const std::string sought = std::string(511, 'a') + "b";
  const bool ignoreCase = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(findText(text, sought, {}, ignoreCase));
  setBytes(state, text.size());
}
// The same with the odd byte first, so a case-blind scan meets a candidate at every byte.
void BM_WorstNearMatchesLeading(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  const std::string sought = "b" + std::string(511, 'a');
  const std::string soughtAgain = std::string(510, 'a') + "ba";
  const bool ignoreCase = state.range(1) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(findText(text, sought, {}, ignoreCase));
    benchmark::DoNotOptimize(findText(text, soughtAgain, {}, ignoreCase));
  }
  setBytes(state, 2 * text.size());
}
// Byte-wise matches at every other byte, each inside a two-byte character.
void BM_WorstMisalignedMatches(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += "\xC1\x41";
  const std::string sought = "\x41\xC1\x41\xC1\x41";
  const bool ignoreCase = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(findText(text, sought, {}, ignoreCase));
  setBytes(state, text.size());
}
void BM_WorstMemmem(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  const std::string sought = std::string(511, 'a') + "b";
  for (auto _ : state)
    benchmark::DoNotOptimize(memmem(text.data(), text.size(), sought.data(), sought.size()));
  setBytes(state, text.size());
}
void worst(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "ignoreCase"});
  for (int64_t size : {int64_t{1} << 16, int64_t{1} << 20, int64_t{10} << 20})
    for (int blind : {0, 1}) b->Args({size, blind});
}
BENCHMARK(BM_WorstMemmem)->Arg(1 << 16)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_WorstNearMatches)->Apply(worst);
BENCHMARK(BM_WorstNearMatchesLeading)->Apply(worst);
BENCHMARK(BM_WorstMisalignedMatches)->Apply(worst);

}  // namespace

BENCHMARK_MAIN();
