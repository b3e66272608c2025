#include "platform/com/reg_exp_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/com/reg_exp_syntax.h"

namespace regexp_detail {

static_assert(kUnset == PCRE2_UNSET);

// A code unit that every match contains, which PCRE2 looks for before it tries a start.
struct RequiredUnit {
  char16_t unit = 0;
  char16_t otherCase = 0;  // the same unit when case does not matter
  bool present = false;
};

class CompiledRegExp {
 public:
  CompiledRegExp(pcre2_code* code, std::uint32_t groups, bool jit, RequiredUnit required)
      : code_(code), groups_(groups), jit_(jit), required_(required) {}
  ~CompiledRegExp() { pcre2_code_free(code_); }
  CompiledRegExp(const CompiledRegExp&) = delete;
  CompiledRegExp& operator=(const CompiledRegExp&) = delete;

  const pcre2_code* code() const { return code_; }
  std::uint32_t groups() const { return groups_; }
  bool jit() const { return jit_; }
  const RequiredUnit& required() const { return required_; }

 private:
  pcre2_code* code_;
  std::uint32_t groups_;
  bool jit_;
  RequiredUnit required_;
};

namespace {

// What the translated syntax relies on: UTF-16 units without UTF, "$" only at the very
// end, "^" after a final LF in multiline mode, unset back-references matching the empty
// text; \C and UTF / UCP switches can never come in. The offset limit lets one start
// position be retried alone under the JIT.
constexpr std::uint32_t kBaseOptions = PCRE2_ALT_CIRCUMFLEX | PCRE2_DOLLAR_ENDONLY |
                                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C |
                                       PCRE2_NEVER_UTF | PCRE2_NEVER_UCP |
                                       PCRE2_USE_OFFSET_LIMIT;

// PCRE2 10.42 draws wrong conclusions about where a match can start from a lookahead
// (/(?=e)x?e/ misses "e": it wants a second "e"), so patterns with one go without the
// start-of-match optimizations.
std::uint32_t compileOptions(bool ignoreCase, bool multiline, bool lookahead) {
  return kBaseOptions | (ignoreCase ? PCRE2_CASELESS : 0u) | (multiline ? PCRE2_MULTILINE : 0u) |
         (lookahead ? PCRE2_NO_START_OPTIMIZE : 0u);
}

// Each start position gets this much before it is retried alone and charged: enough for
// any ordinary attempt on a short subject, less on long ones, so the uncharged work of a
// whole scan stays near 2^24 units plus 16 per position.
std::uint32_t firstLimit(std::size_t subjectUnits) {
  const std::size_t share = (std::size_t{1} << 24) / (subjectUnits + 1);
  return static_cast<std::uint32_t>(std::clamp<std::size_t>(share, 16, 1u << 14));
}

struct CompileContextDeleter {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};

const pcre2_compile_context* compileContext() {
  // Never destroyed: a detached thread may still compile while the process ends.
  static const std::unique_ptr<pcre2_compile_context, CompileContextDeleter>& context =
      *new std::unique_ptr<pcre2_compile_context, CompileContextDeleter>([] {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> c(pcre2_compile_context_create(nullptr));
    if (!c) throw std::bad_alloc();
    pcre2_set_newline(c.get(), PCRE2_NEWLINE_LF);
    // The translator's own nesting limit decides; its rewriting adds a few levels.
    pcre2_set_parens_nest_limit(c.get(), 2 * kMaxGroupNesting + 16);
    return c;
  }());
  return context.get();
}

// ---- The cache ----

struct Key {
  std::u16string pattern;
  bool ignoreCase;
  bool multiline;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::u16string>()(k.pattern) ^ (k.ignoreCase ? 0x9e3779b9u : 0u) ^
           (k.multiline ? 0x7f4a7c15u : 0u);
  }
};

class Cache {
 public:
  // True when the key is cached; `value` is then its result (null for a refusal).
  bool find(const Key& key, std::shared_ptr<const CompiledRegExp>& value) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    entries_.splice(entries_.begin(), entries_, it->second);
    value = it->second->value;
    return true;
  }

  std::shared_ptr<const CompiledRegExp> insert(Key key, std::shared_ptr<const CompiledRegExp> value,
                                               std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) return it->second->value;
    if (bytes > kCacheBytes) return value;  // too big to keep
    entries_.push_front(Entry{key, value, bytes});
    index_.emplace(std::move(key), entries_.begin());
    bytes_ += bytes;
    while (entries_.size() > kCacheEntries || bytes_ > kCacheBytes) {
      bytes_ -= entries_.back().bytes;
      index_.erase(entries_.back().key);
      entries_.pop_back();
    }
    return value;
  }

 private:
  struct Entry {
    Key key;
    std::shared_ptr<const CompiledRegExp> value;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  std::size_t bytes_ = 0;
};

Cache& cache() {
  static Cache* const instance = new Cache();  // never destroyed: threads may outlive statics
  return *instance;
}

// The last pattern a thread compiled or found, with its result.
struct Recent {
  std::u16string pattern;
  bool ignoreCase = false;
  bool multiline = false;
  std::shared_ptr<const CompiledRegExp> value;
  bool valid = false;
};

// Equal texts, compared a block at a time (char_traits<char16_t> compares unit by unit).
bool sameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// ---- Matching ----

// What one thread reuses from scan to scan.
struct ThreadMatcher {
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  pcre2_match_data* jitData = nullptr;  // reused only under the JIT, which keeps no frames in it
  std::uint32_t jitDataPairs = 0;
  bool interpreterOnly = false;

  ThreadMatcher() {
    context = pcre2_match_context_create(nullptr);
    if (!context) throw std::bad_alloc();
    pcre2_set_depth_limit(context, kDepthLimit);
    pcre2_set_heap_limit(context, kHeapLimitKiB);
  }
  ~ThreadMatcher() {
    pcre2_match_data_free(jitData);
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(context);
  }
  ThreadMatcher(const ThreadMatcher&) = delete;
  ThreadMatcher& operator=(const ThreadMatcher&) = delete;

  void useJitStack() {
    if (jitStack) return;
    jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr);
    if (jitStack) pcre2_jit_stack_assign(context, nullptr, jitStack);
  }
};

ThreadMatcher& threadMatcher() {
  thread_local ThreadMatcher matcher;
  return matcher;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

// Nanoseconds on a clock that is cheap to read (a few milliseconds coarse, which a
// deadline of seconds can afford).
std::int64_t coarseNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The clock is read at every kClockCalls-th callout and whenever kClockUnits units have
// been charged since the last reading; between two readings a scan does at most about a
// millisecond of work, or one retry under its match limit.
constexpr std::uint32_t kClockCalls = 64;
constexpr std::uint64_t kClockUnits = std::uint64_t{1} << 22;

thread_local std::optional<ScanBounds> testBounds;
thread_local ScanStop lastStop = ScanStop::none;

struct ScanState {
  std::uint64_t work = 0;                // match-limit steps left for retries
  std::uint64_t runUnits = 0;            // units left for runs of one-unit repeats
  std::uint64_t backReferenceUnits = 0;  // units left for back-reference comparisons
  std::size_t lastStart = PCRE2_UNSET;   // where the last attempt began
  std::size_t runStart = PCRE2_UNSET;    // where the current run began (callout 2)
  std::int64_t deadline = 0;
  std::uint32_t callsToClock = kClockCalls;
  std::uint64_t unitsToClock = kClockUnits;
  ScanStop stop = ScanStop::none;

  bool stopWith(ScanStop why) {
    stop = why;
    return false;
  }
  bool inTime() { return coarseNow() <= deadline || stopWith(ScanStop::deadline); }
  bool inTimeNowAndThen() {
    if (--callsToClock > 0) return true;
    callsToClock = kClockCalls;
    return inTime();
  }
  // Takes `units` from `left`; false, with the reason set, when they are not there.
  bool charge(std::uint64_t& left, std::uint64_t units, ScanStop why) {
    if (units > left) return stopWith(why);
    left -= units;
    if (units < unitsToClock) {
      unitsToClock -= units;
      return true;
    }
    unitsToClock = kClockUnits;
    return inTime();
  }
};

std::uint64_t calloutNumber(const pcre2_callout_block* block) {
  std::uint64_t value = 0;
  for (PCRE2_SIZE k = 0; k < block->callout_string_length; ++k) {
    value = std::min<std::uint64_t>(value * 10 + (block->callout_string[k] - u'0'), ~std::uint32_t{0});
  }
  return value;
}

// Callout 1 opens every start position, callouts 2 and 3 enclose the run of a repeat of
// one unit; string callouts "{n}" precede a back-reference to group n, and "'n'" a
// repeat whose fixed part takes n units (see reg_exp_syntax.h).
int onCallout(pcre2_callout_block* block, void* data) {
  ScanState& state = *static_cast<ScanState*>(data);
  bool ok = state.inTimeNowAndThen();
  if (ok && block->callout_string != nullptr) {
    const std::uint64_t value = calloutNumber(block);
    if (block->callout_string[-1] == u'\'') {
      ok = state.charge(state.runUnits, value, ScanStop::runs);
    } else {
      const std::uint64_t group = value;
      std::uint64_t length = 0;
      if (group < block->capture_top && block->offset_vector[2 * group] != PCRE2_UNSET) {
        length = block->offset_vector[2 * group + 1] - block->offset_vector[2 * group];
      }
      ok = state.charge(state.backReferenceUnits, length + 1, ScanStop::backReferences);
    }
  } else if (ok) {
    switch (block->callout_number) {
      case 1: state.lastStart = block->start_match; break;
      case 2: state.runStart = block->current_position; break;
      case 3:
        // Reached again when the run gives back a unit: only the first arrival charges.
        if (state.runStart != PCRE2_UNSET && block->current_position > state.runStart) {
          ok = state.charge(state.runUnits, block->current_position - state.runStart, ScanStop::runs);
        }
        state.runStart = PCRE2_UNSET;
        break;
      default: break;
    }
  }
  return ok ? 0 : PCRE2_ERROR_CALLOUT;
}

// Units PCRE2 reads looking for the required unit from `from` on: up to its next
// occurrence, or to the end. `found` and `searchedFrom` keep the last answer, so a scan
// that asks at growing positions reads the subject once.
std::size_t requiredSearchLength(const RequiredUnit& required, std::u16string_view subject,
                                 std::size_t from, std::size_t& found, std::size_t& searchedFrom) {
  if (!required.present || from >= subject.size()) return 0;
  if (from < searchedFrom || found < from) {
    found = from;
    while (found < subject.size() && subject[found] != required.unit && subject[found] != required.otherCase) {
      ++found;
    }
    searchedFrom = from;
  }
  return found - from;
}

}  // namespace

std::uint32_t groupCount(const CompiledRegExp& re) { return re.groups(); }

std::shared_ptr<const CompiledRegExp> compileRegExp(std::u16string_view pattern, bool ignoreCase,
                                                    bool multiline) {
  // Refused before it is copied, cached or read.
  if (pattern.size() > kMaxPatternUnits) return nullptr;
  // A program tends to run the same pattern again on the same thread: that needs neither
  // the lock nor a hash.
  thread_local Recent recent;
  if (recent.valid && recent.ignoreCase == ignoreCase && recent.multiline == multiline &&
      sameUnits(recent.pattern, pattern)) {
    return recent.value;
  }
  Key key{std::u16string(pattern), ignoreCase, multiline};
  Cache& c = cache();
  if (std::shared_ptr<const CompiledRegExp> found; c.find(key, found)) {
    recent = {std::u16string(pattern), ignoreCase, multiline, found, true};
    return found;
  }

  std::shared_ptr<const CompiledRegExp> compiled;
  std::size_t bytes = pattern.size() * sizeof(char16_t) + 64;
  if (std::optional<TranslatedPattern> t = translatePattern(pattern, ignoreCase)) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t->pcre2.data()), t->pcre2.size(),
                                     compileOptions(ignoreCase, multiline, t->lookahead), &error,
                                     &errorOffset, const_cast<pcre2_compile_context*>(compileContext()));
    if (code) {
      pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // the interpreter runs where it fails
      std::size_t size = 0, jitSize = 0;
      pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size);
      pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jitSize);
      bytes += size + jitSize;
      RequiredUnit required;
      std::uint32_t lastType = 0, lastUnit = 0;
      pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &lastType);
      pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &lastUnit);
      if (lastType == 1) {
        required.present = true;
        required.unit = required.otherCase = static_cast<char16_t>(lastUnit);
        const bool letter = (lastUnit | 0x20) >= u'a' && (lastUnit | 0x20) <= u'z';
        if (ignoreCase && letter) required.otherCase = static_cast<char16_t>(lastUnit ^ 0x20);
      }
      compiled = std::make_shared<const CompiledRegExp>(code, t->groups, jitSize > 0, required);
    }
  }
  compiled = c.insert(std::move(key), std::move(compiled), bytes);
  recent = {std::u16string(pattern), ignoreCase, multiline, compiled, true};
  return compiled;
}

bool scanMatches(const CompiledRegExp& re, std::u16string_view subject, bool global,
                 MatchCallback onMatch, void* context) {
  ThreadMatcher& tm = threadMatcher();
  const pcre2_code* code = re.code();
  const bool jit = re.jit() && !tm.interpreterOnly;
  const std::uint32_t matchOptions = re.jit() && !jit ? PCRE2_NO_JIT : 0;
  const ScanBounds bounds = testBounds.value_or(defaultScanBounds(jit));

  const std::uint32_t pairs = re.groups() + 1;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> ownData;
  pcre2_match_data* data = nullptr;
  if (jit) {
    tm.useJitStack();
    if (tm.jitDataPairs < pairs) {
      pcre2_match_data_free(tm.jitData);
      tm.jitData = pcre2_match_data_create(pairs, nullptr);
      tm.jitDataPairs = tm.jitData ? pairs : 0;
    }
    data = tm.jitData;
  } else {
    // The interpreter keeps its backtracking frames in the match data: a fresh one per
    // scan, so a hungry pattern does not leave its memory behind on the thread.
    ownData.reset(pcre2_match_data_create(pairs, nullptr));
    data = ownData.get();
  }
  if (!data) throw std::bad_alloc();

  ScanState state;
  state.work = bounds.work;
  state.runUnits = bounds.runUnits;
  state.backReferenceUnits = bounds.backReferenceUnits;
  state.deadline = coarseNow() + bounds.deadline.count();
  pcre2_match_context* mc = tm.context;
  pcre2_set_callout(mc, &onCallout, &state);

  const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const std::size_t n = subject.size();
  const std::uint32_t first = firstLimit(n);
  std::size_t requiredAt = PCRE2_UNSET, requiredFrom = PCRE2_UNSET;

  // One start position alone under growing limits, each charged before it runs. The
  // interpreter is held to the position by anchoring, the JIT (which takes no anchoring
  // at match time) by the offset limit. PCRE2 looks for the required unit, if any, from
  // the position again, in the retry and in the scan that goes on after it: charged.
  auto retryAlone = [&](std::size_t at) {
    const std::size_t search = requiredSearchLength(re.required(), subject, at, requiredAt, requiredFrom);
    if (!state.charge(state.runUnits, 2 * std::uint64_t{search}, ScanStop::runs)) return PCRE2_ERROR_CALLOUT;
    if (jit) pcre2_set_offset_limit(mc, at);
    int rc = PCRE2_ERROR_MATCHLIMIT;
    for (std::uint64_t limit = std::max<std::uint64_t>(2ull * first, 4096);; limit *= 2) {
      limit = std::min<std::uint64_t>(limit, kMatchLimit);
      if (!state.inTime() || !state.charge(state.work, limit, ScanStop::steps)) {
        rc = PCRE2_ERROR_CALLOUT;
        break;
      }
      pcre2_set_match_limit(mc, static_cast<std::uint32_t>(limit));
      rc = pcre2_match(code, units, n, at, matchOptions | (jit ? 0 : PCRE2_ANCHORED), data, mc);
      if (rc != PCRE2_ERROR_MATCHLIMIT || limit == kMatchLimit) break;
    }
    pcre2_set_offset_limit(mc, PCRE2_UNSET);
    return rc;
  };

  bool ok = true;
  std::size_t start = 0;
  while (start <= n) {
    pcre2_set_match_limit(mc, first);
    state.lastStart = PCRE2_UNSET;
    state.runStart = PCRE2_UNSET;
    int rc = pcre2_match(code, units, n, start, matchOptions, data, mc);
    if (rc == PCRE2_ERROR_MATCHLIMIT && state.lastStart != PCRE2_UNSET) {
      const std::size_t at = state.lastStart;
      state.runStart = PCRE2_UNSET;
      rc = retryAlone(at);
      if (rc == PCRE2_ERROR_NOMATCH) {
        start = at + 1;
        continue;
      }
    }
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc <= 0) {
      // A callout that stopped the scan has said why; anything else is one of PCRE2's
      // own limits (match limit, depth, heap, JIT stack).
      if (state.stop == ScanStop::none) state.stop = ScanStop::limit;
      ok = false;
      break;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    if (!onMatch(context, ov)) {
      state.stop = ScanStop::caller;
      ok = false;
      break;
    }
    if (!global) break;
    start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
  }
  pcre2_set_callout(mc, nullptr, nullptr);
  lastStop = state.stop;
  return ok;
}

ScanBounds defaultScanBounds(bool jit) {
  return jit ? ScanBounds{kWorkBudget, kRunBudget, kBackReferenceBudget, kDeadline}
             : ScanBounds{kInterpreterWorkBudget, kInterpreterRunBudget, kBackReferenceBudget, kDeadline};
}

void setScanBoundsOnThisThread(std::optional<ScanBounds> bounds) { testBounds = bounds; }

ScanStop lastScanStop() { return lastStop; }

void useInterpreterOnThisThread(bool on) { threadMatcher().interpreterOnly = on; }

EngineOptions engineOptions(bool ignoreCase, bool multiline, bool lookahead) {
  return {compileOptions(ignoreCase, multiline, lookahead), PCRE2_NEWLINE_LF};
}

}  // namespace regexp_detail
