// Code page 936 conversion beside the iconv path it replaced, in one run: a 1 KiB page
// head and a 64 KiB page both ways; 4 MiB of valid text against 4 MiB with one invalid
// pair in ten (GBK to UTF-16) and one character GBK lacks in ten (UTF-16 to GBK), the old
// path at 256 KiB; and growth from 1 KiB to 10 MiB, valid and invalid, which should stay
// flat per byte.
//
// The two-call path beside the one-pass converter on the same texts: a size query with
// no buffer, a zero-filled buffer of that size, then the conversion into it, as toWide
// and fromWide call multiByteToWideChar and wideCharToMultiByte (TwoCall*), against
// gbkToUtf16 and utf16ToGbk (To*).
// On a busy machine run with --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true. Run: build/default/bench/bench_code_page
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/codepage/code_page.h"

namespace {

// The iconv path as it was: glibc's CP936, restarted after every bad sequence.
namespace iconv_path {

template <typename OnBad>
std::string run(iconv_t cd, std::string_view in, OnBad onBad) {
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      const size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    const size_t used = out.size() - dstLeft;
    out.resize(used);
    const size_t skip = onBad(std::string_view(src, srcLeft), out);
    if (skip == 0 || skip >= srcLeft) {
      srcLeft = 0;
      dst = nullptr;
      break;
    }
    src += skip;
    srcLeft -= skip;
    const size_t kept = out.size();
    out.resize(kept + srcLeft * 4 + 16);
    dst = out.data() + kept;
    dstLeft = out.size() - kept;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (dst != nullptr) out.resize(out.size() - dstLeft);
  return out;
}

struct Converters {
  iconv_t toUtf16 = iconv_open("UTF-16LE", "CP936");
  iconv_t toGbk = iconv_open("CP936", "UTF-16LE");
};

Converters& converters() {
  static Converters c;
  return c;
}

std::u16string gbkToUtf16(std::string_view gbk) {
  iconv_t cd = converters().toUtf16;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const std::string le = run(cd, gbk, [](std::string_view, std::string& out) {
    out.push_back(static_cast<char>(0xFD));
    out.push_back(static_cast<char>(0xFF));
    return size_t{1};
  });
  std::u16string units(le.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(le[2 * i]) |
                                     (static_cast<unsigned char>(le[2 * i + 1]) << 8));
  return units;
}

std::string utf16ToGbk(std::u16string_view units) {
  iconv_t cd = converters().toGbk;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string le(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    le[2 * i] = static_cast<char>(units[i] & 0xFF);
    le[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return run(cd, le, [](std::string_view rest, std::string& out) {
    out.push_back('?');
    const auto unitAt = [&](size_t i) {
      return static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                   (static_cast<unsigned char>(rest[i + 1]) << 8));
    };
    if (rest.size() >= 4 && unitAt(0) >= 0xD800 && unitAt(0) < 0xDC00 && unitAt(2) >= 0xDC00 &&
        unitAt(2) < 0xE000)
      return size_t{4};
    return size_t{2};
  });
}

}  // namespace iconv_path

// A page head: doctype, meta tags, a Chinese title and description, scripts.
std::string pageHead() {
  std::string head = gbkFromUtf8(
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
      "<title>宽带提速 - 免费为您的宽带提速，畅享高速网络</title>\n"
      "<meta name=\"keywords\" content=\"宽带提速,网络加速,免费提速,电信宽带\" />\n"
      "<meta name=\"description\" content=\"一键提速服务：无需安装软件，点击即可为宽带提速。\" />\n"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"/static/css/main.css?v=20170216\" />\n"
      "<script type=\"text/javascript\" src=\"/static/js/jquery.min.js\"></script>\n"
      "<script type=\"text/javascript\">var _hmt = _hmt || []; var page = {id: 1024};</script>\n");
  while (head.size() < 1024) head += gbkFromUtf8("<!-- 提速 -->\n");
  head.resize(1024);
  return head;
}

// A page: markup with Chinese sentences in it, about a third of the bytes two-byte.
std::string page(size_t bytes) {
  std::mt19937 random(3);
  std::string text = pageHead();
  const std::string sentences[] = {gbkFromUtf8("宽带提速服务已开通，请刷新页面查看。"),
                                   gbkFromUtf8("当前线路：电信光纤，带宽 100M。"),
                                   gbkFromUtf8("温馨提示：提速期间请勿关闭本窗口。")};
  while (text.size() < bytes) {
    text += "<li class=\"news\"><a href=\"/news/" + std::to_string(random() % 100000) +
            ".html\" title=\"\">" + sentences[random() % 3] + "</a><span>2024-05-1" +
            std::to_string(random() % 10) + "</span></li>\n";
  }
  text.resize(bytes);
  if (static_cast<unsigned char>(text.back()) >= 0x80) text.back() = '\n';
  return text;
}

// Mostly Chinese; with `invalid`, one pair in ten is no code (a lead byte before a byte
// below 0x40), which the old path turned into two characters and a restart.
std::string gbkText(size_t bytes, bool invalid) {
  std::string text = utf16ToGbk(u"宽带提速服务，免费为您的宽带提速。Speed-up 2024\n");
  while (text.size() < bytes) text += text;
  text.resize(bytes & ~size_t{1});
  if (invalid) {
    for (size_t i = 0; i + 20 <= text.size(); i += 20) {
      // Overwrite one character at a character boundary with an invalid pair.
      size_t at = i;
      while (at < i + 20 && static_cast<unsigned char>(text[at]) < 0x80) ++at;
      if (at + 1 < i + 20) {
        text[at] = '\x81';
        text[at + 1] = '\x30';
      }
    }
  }
  return text;
}

// Chinese units; with `lacking`, one character in ten is one GBK lacks.
std::u16string units(size_t count, bool lacking) {
  std::u16string text;
  const std::u16string base = u"宽带提速服务，免费为您的宽带提速。Speed-up 2024\n";
  while (text.size() < count) text += base;
  text.resize(count);
  if (lacking) {
    for (size_t i = 0; i < text.size(); i += 10) text[i] = u'\u20A9';  // the won sign
  }
  return text;
}

const std::string& headBytes() {
  static const std::string head = pageHead();
  return head;
}
const std::string& pageBytes() {
  static const std::string p = page(64 << 10);
  return p;
}

void setBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetComplexityN(static_cast<int64_t>(bytes));
}

// Argument: 0 the 1 KiB head, 1 the 64 KiB page.
const std::string& pageInput(const benchmark::State& state) {
  return state.range(0) == 0 ? headBytes() : pageBytes();
}

void BM_PageToUtf16(benchmark::State& state) {
  const std::string& in = pageInput(state);
  for (auto _ : state) benchmark::DoNotOptimize(gbkToUtf16(in).data());
  setBytes(state, in.size());
}
void BM_PageToUtf16Iconv(benchmark::State& state) {
  const std::string& in = pageInput(state);
  for (auto _ : state) benchmark::DoNotOptimize(iconv_path::gbkToUtf16(in).data());
  setBytes(state, in.size());
}
void BM_PageToGbk(benchmark::State& state) {
  const std::u16string in = gbkToUtf16(pageInput(state));
  for (auto _ : state) benchmark::DoNotOptimize(utf16ToGbk(in).data());
  setBytes(state, in.size() * 2);
}
void BM_PageToGbkIconv(benchmark::State& state) {
  const std::u16string in = gbkToUtf16(pageInput(state));
  for (auto _ : state) benchmark::DoNotOptimize(iconv_path::utf16ToGbk(in).data());
  setBytes(state, in.size() * 2);
}
// The two calls, as the HTTP routines make them.
std::u16string twoCallToUtf16(const std::string& gbk) {
  const int length = static_cast<int>(gbk.size());
  const int n = multiByteToWideChar(kCodePageGbk, 0, gbk.data(), length, nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  multiByteToWideChar(kCodePageGbk, 0, gbk.data(), length, out.data(), n);
  return out;
}
std::string twoCallToGbk(const std::u16string& units) {
  const int count = static_cast<int>(units.size());
  const int n = wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units.data(), count, nullptr, 0);
  std::string out(static_cast<size_t>(n), '\0');
  wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units.data(), count, out.data(), n);
  return out;
}

void BM_PageTwoCallToUtf16(benchmark::State& state) {
  const std::string& in = pageInput(state);
  for (auto _ : state) benchmark::DoNotOptimize(twoCallToUtf16(in).data());
  setBytes(state, in.size());
}
void BM_PageTwoCallToGbk(benchmark::State& state) {
  const std::u16string in = gbkToUtf16(pageInput(state));
  for (auto _ : state) benchmark::DoNotOptimize(twoCallToGbk(in).data());
  setBytes(state, in.size() * 2);
}
BENCHMARK(BM_PageToUtf16)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_PageTwoCallToUtf16)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_PageToUtf16Iconv)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_PageToGbk)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_PageTwoCallToGbk)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_PageToGbkIconv)->ArgName("page")->Arg(0)->Arg(1);

// Arguments: size in bytes, 1 for one invalid pair / lacking character in ten.
void BM_ToUtf16(benchmark::State& state) {
  const std::string in = gbkText(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(gbkToUtf16(in).data());
  setBytes(state, in.size());
}
void BM_ToUtf16Iconv(benchmark::State& state) {
  const std::string in = gbkText(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(iconv_path::gbkToUtf16(in).data());
  setBytes(state, in.size());
}
void BM_ToGbk(benchmark::State& state) {
  const std::u16string in = units(static_cast<size_t>(state.range(0)) / 2, state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(utf16ToGbk(in).data());
  setBytes(state, in.size() * 2);
}
void BM_ToGbkIconv(benchmark::State& state) {
  const std::u16string in = units(static_cast<size_t>(state.range(0)) / 2, state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(iconv_path::utf16ToGbk(in).data());
  setBytes(state, in.size() * 2);
}

void BM_TwoCallToUtf16(benchmark::State& state) {
  const std::string in = gbkText(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(twoCallToUtf16(in).data());
  setBytes(state, in.size());
}
void BM_TwoCallToGbk(benchmark::State& state) {
  const std::u16string in = units(static_cast<size_t>(state.range(0)) / 2, state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(twoCallToGbk(in).data());
  setBytes(state, in.size() * 2);
}

// 4 MiB, valid against invalid.
void fourMiB(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "invalid"})->Args({4 << 20, 0})->Args({4 << 20, 1});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ToUtf16)->Apply(fourMiB);
BENCHMARK(BM_TwoCallToUtf16)->Apply(fourMiB);
BENCHMARK(BM_ToGbk)->Apply(fourMiB);
BENCHMARK(BM_TwoCallToGbk)->Apply(fourMiB);
// The old path: 4 MiB valid; with invalid input it takes tens of seconds there, so it
// is shown at 256 KiB, valid against invalid.
void oldPath(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "invalid"})->Args({4 << 20, 0})->Args({256 << 10, 0})->Args({256 << 10, 1});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ToUtf16Iconv)->Apply(oldPath);
BENCHMARK(BM_ToGbkIconv)->Apply(oldPath);

// Growth, 1 KiB to 10 MiB: flat per byte, valid or not.
void growth(benchmark::internal::Benchmark* b, int invalid) {
  b->ArgNames({"bytes", "invalid"});
  for (int64_t size = 1 << 10; size <= (10 << 20); size *= 4) b->Args({size, invalid});
  b->Args({10 << 20, invalid})->Complexity(benchmark::oN);
}
void growthValid(benchmark::internal::Benchmark* b) { growth(b, 0); }
void growthInvalid(benchmark::internal::Benchmark* b) { growth(b, 1); }
BENCHMARK(BM_ToUtf16)->Name("Growth/ToUtf16/valid")->Apply(growthValid);
BENCHMARK(BM_ToUtf16)->Name("Growth/ToUtf16/invalid")->Apply(growthInvalid);
BENCHMARK(BM_ToGbk)->Name("Growth/ToGbk/valid")->Apply(growthValid);
BENCHMARK(BM_ToGbk)->Name("Growth/ToGbk/lacking")->Apply(growthInvalid);

}  // namespace

BENCHMARK_MAIN();
