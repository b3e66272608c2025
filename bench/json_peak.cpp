// Peak memory of parsing and writing one large JSON document, against the size of its text:
// a timed command rather than a benchmark loop, since a peak is taken once per process.
//
// Usage: bench_json_peak [MiB of GBK text, default 500]
// The text is a Chinese-heavy feed (json_documents.h), made in GBK piece by piece, so what the process holds before the parse is
// the text and little else; the peak then counts the text, the document and the written
// text together, as a caller that parses a reply and writes it back holds them.
// Run as /usr/bin/time -v build/default/bench/bench_json_peak to see the kernel's figure too.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/json_documents.h"
#include "platform/codepage/code_page.h"
#include "script/script_json.h"

namespace {

double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;

  std::string text;
  text.reserve((mib << 20) + (1 << 20));
  json_documents::chineseFeed([&](const std::string& piece) {
    text += gbkFromUtf8(piece);
    return text.size() < (mib << 20);
  });
  const double textMiB = static_cast<double>(text.size()) / (1 << 20);
  const double before = peakMiB();

  auto start = std::chrono::steady_clock::now();
  ScriptJson json;
  const bool parsed = json.jsonParse(text);
  const double parseSeconds = secondsSince(start);
  const double afterParse = peakMiB();

  start = std::chrono::steady_clock::now();
  const GbkText written = json.jsonStringify();
  const double writeSeconds = secondsSince(start);
  const double afterWrite = peakMiB();

  std::printf("text %.1f MiB (GBK), parsed %s, written back %s\n", textMiB, parsed ? "yes" : "no",
              written == text ? "identical" : "different");
  std::printf("peak RSS: %.1f MiB with the text alone, %.1f MiB after the parse, %.1f MiB after writing\n",
              before, afterParse, afterWrite);
  std::printf("peak / text: %.2f (parse %.2f s, write %.2f s)\n", afterWrite / textMiB, parseSeconds,
              writeSeconds);
  return parsed ? 0 : 1;
}
