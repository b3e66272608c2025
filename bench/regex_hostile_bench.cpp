// Hostile and large regular-expression work, as a timed command: each case runs in a
// child process of its own and prints its outcome (a failed call is what a bound gives),
// its wall time and the child's peak resident memory.
//
//   bench_regex_hostile [-i] [-d] [NAME...]
//     NAME...  only the cases whose names start with one of the NAMEs
//     -i       on PCRE2's interpreter, as where the machine has no JIT
//     -d       without budgets: only the deadline stops a scan (the last guard)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/reg_exp_engine.h"
#include "script/reg_exp_matcher.h"

namespace {

// Both defaults are what a failed call returns through {}, so a failure prints a count of -1.
struct Outcome {
  bool ok = false;
  int count = -1;
};

// Execute through the "VBScript.RegExp" object.
Outcome execute(std::string_view pattern, const std::string& subject, bool global) {
  // Pattern and Global are set before Execute; an Execute that gives back an empty object counts
  // as a failed call.
  ComObjectHolder re;
  comCreate(re, "VBScript.RegExp");
  comSetProperty(re, "Pattern", pattern);
  comSetProperty(re, "Global", global);
  ComObjectHolder matches = comCallObject(re, "Execute", subject);
  if (comIsEmpty(matches)) return {};
  return {true, comGetInt(matches, "Count")};
}

// regexExecute with every optional argument left out, as the program calls it.
Outcome matcher(std::string_view pattern, const std::string& subject) {
  // A false from regexExecute gives the default Outcome; otherwise the count comes from the same
  // matcher after the call.
  RegExpMatcher m;
  if (!m.regexExecute(pattern, subject)) return {};
  return {true, m.regexMatchCount()};
}

// Builds n anchors separated by spaces, each with a run of 40 't' characters and its index;
// links(2) gives hrefs /p/0 and /p/1.
std::string links(int n) {
  std::string page;
  for (int i = 0; i < n; ++i) {
    page += "<a href=\"/p/" + std::to_string(i) + "\">" + std::string(40, 't') + std::to_string(i) + "</a> ";
  }
  return page;
}

struct Case {
  const char* name;
  std::function<Outcome()> run;
};

// Built on the first call only; sizes are shifts, so 300 << 10 is 307200 bytes and 16 << 20 is 16
// MiB.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a*b/300K", [] { return execute("a*b", std::string(300 << 10, 'a'), true); }},
      {"a*b/16M", [] { return execute("a*b", std::string(16 << 20, 'a'), true); }},
      {"a*b/50M", [] { return execute("a*b", std::string(50 << 20, 'a'), true); }},
      {"quote/16M", [] { return execute("[^\"]*\"", std::string(16 << 20, 'a'), true); }},
      {"lookahead/100K", [] { return execute("(?=(a+))a*b\\1", std::string(100 << 10, 'a'), true); }},
      {"rescan/300K", [] { return execute("a*a*b", std::string(300 << 10, 'a'), true); }},
      {"emptylookahead/300K", [] { return execute("(?=(a*))", std::string(300 << 10, 'a'), true); }},
      {"matcher-mail/16M", [] { return matcher("\\w+@", std::string(16 << 20, 'a')); }},
      {"matcher-mail/50M", [] { return matcher("\\w+@", std::string(50 << 20, 'a')); }},
      {"pattern/1M", [] { return execute(std::string(1 << 20, 'a'), "aaa", true); }},
      {"pattern/10M", [] { return execute(std::string(10 << 20, 'a'), "aaa", true); }},
      // Large but ordinary work, which must still succeed.
      {"ordinary-charset/16M",
       [] {
         // The page repeats a paragraph with no meta tag, so the lazy pattern below finds no
         // declaration anywhere in 16 MiB.
         std::string page;
         while (page.size() < (16u << 20)) page += "<p class=\"c\">text, no declaration</p>\n";
         return matcher("<meta.+?charset=[^\\w]?([-\\w]+)", page);
       }},
      {"ordinary-links/5000", [] { return execute("<a href=\"([^\"]*)\">(.*?)</a>", links(5000), true); }},
      {"ordinary-line/1M",
       [] {
         return execute("<meta.*charset=(\\w+)", "<meta " + std::string(1 << 20, 'x') + " charset=utf-8>", true);
       }},
      {"ordinary-words/16M",
       [] {
         std::string text;
         while (text.size() < (16u << 20)) text += "word \"quoted text\" more words ";
         return execute("\\w+|\"[^\"]*\"", text, true);
       }},
  };
  return all;
}

// Set by main before any fork, so each child starts with the same values.
bool interpreter = false;
bool deadlineOnly = false;
std::vector<std::string_view> names;

// Prefix match: "a*b" selects a*b/300K, a*b/16M and a*b/50M; with no names given, every case runs.
bool selected(const char* name) {
  if (names.empty()) return true;
  for (std::string_view prefix : names) {
    if (std::string_view(name).starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-i") {
      interpreter = true;
    } else if (arg == "-d") {
      deadlineOnly = true;
    } else {
      names.push_back(arg);
    }
  }
  std::printf("%-22s %-16s %10s %10s %12s\n", "case", "outcome", "count", "seconds", "peak MiB");
  for (const Case& c : cases()) {
    if (!selected(c.name)) continue;
    // The pipe carries the child's one-line report to the parent, since the case's results live
    // only in the child.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      // The engine choice and scan bounds are per-thread settings, so the child sets them on its
      // own thread before the case runs.
      CoInitialize(nullptr);
      regexp_detail::useInterpreterOnThisThread(interpreter);
      if (deadlineOnly) {
        // Each budget is 2^64-1, so in practice only the default deadline can stop a scan.
        constexpr std::uint64_t kNoBudget = ~std::uint64_t{0};
        const auto deadline = regexp_detail::defaultScanBounds(true).deadline;
        regexp_detail::setScanBoundsOnThisThread(regexp_detail::ScanBounds{kNoBudget, kNoBudget, kNoBudget, deadline});
      }
      const auto start = std::chrono::steady_clock::now();
      const Outcome o = c.run();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char line[128];
      // Indexed by lastScanStop's value, so the order must match its values; the empty first entry
      // means no stop and suppresses the colon, giving lines like "ok 12 0.004" or
      // "FAILED:deadline -1 2.000".
      static constexpr const char* kStops[] = {"", "caller", "steps", "runs", "backrefs", "limit", "deadline"};
      const char* stop = kStops[static_cast<int>(regexp_detail::lastScanStop())];
      const int n = std::snprintf(line, sizeof line, "%s%s%s %d %.3f", o.ok ? "ok" : "FAILED", *stop ? ":" : "",
                                  stop, o.count, seconds);
      // _exit leaves the stdio buffers inherited from the parent unflushed, so the header is not
      // printed a second time.
      if (write(fds[1], line, static_cast<std::size_t>(n)) != n) _exit(1);
      _exit(0);
    }
    // With the parent's write end closed, read sees end of file once the child exits.
    close(fds[1]);
    // At most 127 bytes are read into a zeroed buffer, so the text stays terminated for sscanf.
    char line[128] = {};
    std::size_t got = 0;
    for (ssize_t r; got < sizeof line - 1 && (r = read(fds[0], line + got, sizeof line - 1 - got)) > 0;) {
      got += static_cast<std::size_t>(r);
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and returns its resource usage; ru_maxrss is in kilobytes on Linux,
    // hence the division by 1024.
    wait4(pid, &status, 0, &usage);
    // If the child died before writing, line is empty, sscanf assigns nothing, and the row shows
    // crashed, -1 and 0.
    char outcome[32] = "crashed";
    int count = -1;
    double seconds = 0;
    std::sscanf(line, "%31s %d %lf", outcome, &count, &seconds);
    std::printf("%-22s %-16s %10d %10.3f %12.1f\n", c.name, outcome, count, seconds, usage.ru_maxrss / 1024.0);
    // Flushing each row shows it as soon as its case ends and leaves the buffer empty before the
    // next fork.
    std::fflush(stdout);
  }
}
