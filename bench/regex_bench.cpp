// The page-charset search over a 1024-byte page head: through RegExpMatcher (automation
// layer, code-page conversion, a new engine object per execute) against the same PCRE2
// match driven directly. The ratio of the times is the layer's overhead.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdlib>
#include <string>

#include "platform/codepage/code_page.h"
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

struct Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Compiled() {
    pcre2_code_free(code);
    pcre2_match_context_free(context);
  }
};

// Compiles with the engine's own options and limits.
void compile(Compiled& c, const std::u16string& pattern) {
  const RegExpEngineSettings s = regExpEngineSettings(true, true);
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(cc, s.newline);
  int error = 0;
  PCRE2_SIZE offset = 0;
  c.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                         s.compileOptions, &error, &offset, cc);
  pcre2_compile_context_free(cc);
  c.context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(c.context, s.matchLimit);
  pcre2_set_depth_limit(c.context, s.depthLimit);
  pcre2_set_heap_limit(c.context, s.heapLimitKiB);
  if (c.code == nullptr) std::abort();
}

// One search and the text of group 1, as the page-charset step uses them.
std::u16string matchGroup(const Compiled& c, const std::u16string& subject) {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(c.code, nullptr);
  std::u16string group;
  if (pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                  PCRE2_NO_UTF_CHECK, data, c.context) > 1) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    group = subject.substr(ov[2], ov[3] - ov[2]);
  }
  pcre2_match_data_free(data);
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

// Direct PCRE2 doing the work every execute needs: convert, compile, match, take group 1.
void BM_Pcre2CompileAndMatch(benchmark::State& state) {
  const GbkText& head = pageHead();
  const std::u16string pattern = gbkToUtf16(kPattern);
  for (auto _ : state) {
    Compiled c;
    compile(c, pattern);
    std::u16string group = matchGroup(c, gbkToUtf16(head));
    if (group != u"gb2312") state.SkipWithError("wrong charset");
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_Pcre2CompileAndMatch);

// Direct PCRE2, match only: pattern compiled and subject converted once.
void BM_Pcre2MatchOnly(benchmark::State& state) {
  Compiled c;
  compile(c, gbkToUtf16(kPattern));
  const std::u16string subject = gbkToUtf16(pageHead());
  for (auto _ : state) {
    std::u16string group = matchGroup(c, subject);
    if (group != u"gb2312") state.SkipWithError("wrong charset");
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_Pcre2MatchOnly);

}  // namespace

BENCHMARK_MAIN();
