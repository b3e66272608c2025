// The PCRE2 side of "VBScript.RegExp": compiled patterns shared through a process-wide
// cache, and scans that run under a bounded amount of work.
//
// Compiling: the ECMAScript pattern is translated (reg_exp_syntax.h), compiled for the
// 16-bit library without UTF and, where PCRE2 has a JIT for the machine, JIT-compiled.
// The cache holds up to kCacheEntries results (refusals included) and kCacheBytes of
// compiled code, keyed by pattern and flags, least recently used out first; it is shared
// by every thread (the compiled code is read-only once made).
//
// Work (see reg_exp_object.h for what a caller sees): each start position first runs
// under a small match limit; a position that needs more runs again alone under limits
// that double up to kMatchLimit, each run charged to the scan's kWorkBudget (under the
// interpreter, kInterpreterWorkBudget, for its slower steps). PCRE2 counts no steps for
// what a repeat of one unit takes going forward (auto-possessive repeats, runs inside a
// lookahead that succeeds), so those runs charge the units they take to kRunBudget
// (kInterpreterRunBudget), as does PCRE2's search for a required unit when a position
// is retried; every back-reference charges the length it compares to
// kBackReferenceBudget. Running out of any of them, or any PCRE2 limit (depth, heap, JIT
// stack), fails the scan; so does the wall-clock kDeadline, a last guard the budgets
// should never leave to act: from the start of the scan, read every 64 callouts, every
// 2^22 units charged and before every retry.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace regexp_detail {

constexpr std::uint32_t kMatchLimit = 10'000'000;     // per start position
constexpr std::uint32_t kDepthLimit = 1'000'000;      // interpreter only
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;    // interpreter backtracking memory
constexpr std::size_t kJitStackBytes = 64u << 20;     // JIT backtracking memory, per thread
constexpr std::uint64_t kWorkBudget = 1ull << 28;     // match-limit units per scan, JIT
constexpr std::uint64_t kInterpreterWorkBudget = 1ull << 25;  // its steps cost about 8 times more
constexpr std::uint64_t kRunBudget = 1ull << 29;      // UTF-16 units taken by runs per scan, JIT
constexpr std::uint64_t kInterpreterRunBudget = 1ull << 28;  // its runs cost about twice as much
constexpr std::uint64_t kBackReferenceBudget = 1ull << 28;  // UTF-16 units compared per scan
constexpr std::chrono::seconds kDeadline{5};
constexpr std::size_t kCacheEntries = 64;
constexpr std::size_t kCacheBytes = 32u << 20;

// PCRE2's marker for a group that took no part.
constexpr std::size_t kUnset = ~std::size_t{0};

class CompiledRegExp;

// The compiled pattern for the flags, from the cache or made now; null when the pattern
// is refused (by the translator or by PCRE2).
std::shared_ptr<const CompiledRegExp> compileRegExp(std::u16string_view pattern, bool ignoreCase,
                                                    bool multiline);

// Capturing groups of the pattern.
std::uint32_t groupCount(const CompiledRegExp& re);

// Runs the pattern over the subject: the leftmost match, or with `global` every match,
// each search starting where the last match ended, one unit further after an empty
// match. `onMatch` gets (groups + 1) start/end pairs, kUnset for a group that took no
// part, and may stop the scan by returning false. False when the scan was stopped: by
// `onMatch`, a budget, a limit or the deadline.
using MatchCallback = bool (*)(void* context, const std::size_t* offsets);
bool scanMatches(const CompiledRegExp& re, std::u16string_view subject, bool global,
                 MatchCallback onMatch, void* context);

template <class OnMatch>
bool scanMatches(const CompiledRegExp& re, std::u16string_view subject, bool global,
                 OnMatch&& onMatch) {
  using F = std::remove_reference_t<OnMatch>;
  return scanMatches(
      re, subject, global,
      [](void* context, const std::size_t* offsets) { return (*static_cast<F*>(context))(offsets); },
      const_cast<void*>(static_cast<const void*>(&onMatch)));
}

// For tests: scans on the calling thread run on PCRE2's interpreter, as they do where
// the machine has no JIT.
void useInterpreterOnThisThread(bool on);

// Why the calling thread's last scan stopped before its end: none when it ran to its end.
enum class ScanStop { none, caller, steps, runs, backReferences, limit, deadline };
ScanStop lastScanStop();

// The budgets and deadline of a scan: the defaults, and for tests and measurements,
// others for the scans of the calling thread (nullopt restores the defaults).
struct ScanBounds {
  std::uint64_t work;
  std::uint64_t runUnits;
  std::uint64_t backReferenceUnits;
  std::chrono::nanoseconds deadline;
};
ScanBounds defaultScanBounds(bool jit);
void setScanBoundsOnThisThread(std::optional<ScanBounds> bounds);

// The compile options and newline of the engine, for measuring PCRE2 directly.
struct EngineOptions {
  std::uint32_t compileOptions;
  std::uint32_t newline;
};
EngineOptions engineOptions(bool ignoreCase, bool multiline, bool lookahead);

}  // namespace regexp_detail
