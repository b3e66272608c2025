// The page-charset search over a 1024-byte page head, as the WinHTTP response step runs
// it: through RegExpMatcher (automation layer, flags, pattern cache, bounded scan, group
// text back to GBK) against the least any caller has to do with PCRE2 directly: convert
// the head to UTF-16 and run a cached, JIT-compiled pattern. The ratio of those two
// times is the overhead of the whole stand-in (aim: at most 1.5); BM_EngineConvertAndScan
// shows how much of it is the engine (cache, translation's callouts, budgets) and how much
// the automation layer's member calls around it.
//
// On a busy machine run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// and compare medians.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdlib>
#include <string>

#include "platform/codepage/code_page.h"
#include "platform/com/reg_exp_engine.h"
#include "platform/com/reg_exp_object.h"
#include "script/reg_exp_matcher.h"

namespace {

const char* kPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// The first 1024 bytes of a typical Chinese page, its declaration about a third in.
const GbkText& pageHead() {
  static const GbkText head = [] {
    GbkText text = gbkFromUtf8(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
        "<meta name=\"keywords\" content=\"宽带提速,免费提速,网络加速\" />\n"
        "<meta name=\"description\" content=\"为宽带用户提供一键提速服务。\" />\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\n"
        "<title>宽带提速 - 首页</title>\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"/css/main.css\" />\n"
        "<script type=\"text/javascript\" src=\"/js/jquery.min.js\"></script>\n"
        "</head>\n<body>\n");
    while (text.size() < 1024) text += gbkFromUtf8("<p>正文内容，段落文字。</p>\n");
    return text.substr(0, 1024);
  }();
  return head;
}

// The pattern as written, compiled once with the engine's options and JIT-compiled.
struct Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  Compiled() {
    const std::u16string pattern = gbkToUtf16(kPattern);
    const RegExpEngineSettings s = regExpEngineSettings(pattern, true, true);
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, s.newline);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                         s.compileOptions, &error, &offset, cc);
    pcre2_compile_context_free(cc);
    if (code == nullptr || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) std::abort();
    data = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  ~Compiled() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
};

// One search and the text of group 1, as the page-charset step uses them.
std::u16string matchGroup(const Compiled& c, const std::u16string& subject) {
  std::u16string group;
  if (pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                  c.data, nullptr) > 1) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(c.data);
    group = subject.substr(ov[2], ov[3] - ov[2]);
  }
  return group;
}

void BM_RegExpMatcher(benchmark::State& state) {
  RegExpMatcher matcher;
  const GbkText& head = pageHead();
  for (auto _ : state) {
    const bool ok = matcher.regexExecute(kPattern, head);
    GbkText charset = matcher.regexSubMatch(1, 1);
    if (!ok || charset != "gb2312") state.SkipWithError("wrong charset");
    benchmark::DoNotOptimize(charset);
  }
}
BENCHMARK(BM_RegExpMatcher);

// The stand-in's engine without the automation layer: convert the head, find the
// pattern in the cache, run the bounded scan, take group 1.
void BM_EngineConvertAndScan(benchmark::State& state) {
  const GbkText& head = pageHead();
  const std::u16string pattern = gbkToUtf16(kPattern);
  for (auto _ : state) {
    const std::u16string subject = gbkToUtf16(head);
    const auto re = regexp_detail::compileRegExp(pattern, true, true);
    std::u16string group;
    const bool ok = re && regexp_detail::scanMatches(*re, subject, false, [&](const std::size_t* ov) {
      group = subject.substr(ov[2], ov[3] - ov[2]);
      return true;
    });
    if (!ok || group != u"gb2312") state.SkipWithError("wrong charset");
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_EngineConvertAndScan);

// Direct PCRE2: convert the head, run the cached JIT-compiled pattern, take group 1.
void BM_Pcre2ConvertAndJitMatch(benchmark::State& state) {
  const Compiled c;
  const GbkText& head = pageHead();
  for (auto _ : state) {
    std::u16string group = matchGroup(c, gbkToUtf16(head));
    if (group != u"gb2312") state.SkipWithError("wrong charset");
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_Pcre2ConvertAndJitMatch);

// Direct PCRE2 doing what a global Execute does: convert the head, find every match
// (each search from the end of the last), take group 1 of the first. Shows how much of
// the matcher's time is the scan past the first match that its default flags ask for.
void BM_Pcre2ConvertAndJitScanAll(benchmark::State& state) {
  const Compiled c;
  const GbkText& head = pageHead();
  for (auto _ : state) {
    const std::u16string subject = gbkToUtf16(head);
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::u16string group;
    std::size_t start = 0;
    while (start <= subject.size() &&
           pcre2_match(c.code, units, subject.size(), start, 0, c.data, nullptr) > 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(c.data);
      if (group.empty()) group = subject.substr(ov[2], ov[3] - ov[2]);
      start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
    }
    if (group != u"gb2312") state.SkipWithError("wrong charset");
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_Pcre2ConvertAndJitScanAll);

// Direct PCRE2, the match alone: head converted once.
void BM_Pcre2JitMatchOnly(benchmark::State& state) {
  const Compiled c;
  const std::u16string subject = gbkToUtf16(pageHead());
  for (auto _ : state) {
    std::u16string group = matchGroup(c, subject);
    if (group != u"gb2312") state.SkipWithError("wrong charset");
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_Pcre2JitMatchOnly);

}  // namespace

BENCHMARK_MAIN();
