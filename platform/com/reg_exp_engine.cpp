#include "platform/com/reg_exp_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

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

class CompiledRegExp {
 public:
  CompiledRegExp(pcre2_code* code, std::uint32_t groups, bool jit)
      : code_(code), groups_(groups), jit_(jit) {}
  ~CompiledRegExp() { pcre2_code_free(code_); }
  CompiledRegExp(const CompiledRegExp&) = delete;
  CompiledRegExp& operator=(const CompiledRegExp&) = delete;

  const pcre2_code* code() const { return code_; }
  std::uint32_t groups() const { return groups_; }
  bool jit() const { return jit_; }

 private:
  pcre2_code* code_;
  std::uint32_t groups_;
  bool jit_;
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

struct ScanState {
  std::uint64_t work = 0;
  std::uint64_t backReferenceUnits = kBackReferenceBudget;
  std::size_t lastStart = PCRE2_UNSET;
  std::uint32_t calls = 0;
  // Set at the first look at the clock: a scan that never gets that far needs none.
  std::optional<std::chrono::steady_clock::time_point> deadline;

  bool pastDeadline() {
    const auto now = std::chrono::steady_clock::now();
    if (!deadline) deadline = now + kDeadline;
    return now > *deadline;
  }
  bool pastDeadlineNowAndThen() { return ++calls % 1024 == 0 && pastDeadline(); }
};

// Callout 1 opens every start position; string callouts precede back-references and
// hold the group number.
int onCallout(pcre2_callout_block* block, void* data) {
  ScanState& state = *static_cast<ScanState*>(data);
  if (state.pastDeadlineNowAndThen()) return PCRE2_ERROR_CALLOUT;
  if (block->callout_string == nullptr) {
    state.lastStart = block->start_match;
    return 0;
  }
  std::uint32_t group = 0;
  for (PCRE2_SIZE k = 0; k < block->callout_string_length; ++k) {
    group = group * 10 + (block->callout_string[k] - u'0');
  }
  std::uint64_t length = 0;
  if (group < block->capture_top && block->offset_vector[2 * group] != PCRE2_UNSET) {
    length = block->offset_vector[2 * group + 1] - block->offset_vector[2 * group];
  }
  if (length + 1 > state.backReferenceUnits) return PCRE2_ERROR_CALLOUT;
  state.backReferenceUnits -= length + 1;
  return 0;
}

}  // namespace

std::uint32_t groupCount(const CompiledRegExp& re) { return re.groups(); }

std::shared_ptr<const CompiledRegExp> compileRegExp(std::u16string_view pattern, bool ignoreCase,
                                                    bool multiline) {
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
      compiled = std::make_shared<const CompiledRegExp>(code, t->groups, jitSize > 0);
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
  const std::uint64_t budget = jit ? kWorkBudget : kInterpreterWorkBudget;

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
  state.work = budget;
  pcre2_match_context* mc = tm.context;
  pcre2_set_callout(mc, &onCallout, &state);

  const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const std::size_t n = subject.size();
  const std::uint32_t first = firstLimit(n);

  // One start position alone under growing limits, each charged before it runs.
  auto retryAlone = [&](std::size_t at) {
    pcre2_set_offset_limit(mc, at);
    int rc = PCRE2_ERROR_MATCHLIMIT;
    for (std::uint64_t limit = std::max<std::uint64_t>(2ull * first, 4096);; limit *= 2) {
      limit = std::min<std::uint64_t>(limit, kMatchLimit);
      if (limit > state.work || state.pastDeadline()) {
        rc = PCRE2_ERROR_MATCHLIMIT;
        break;
      }
      state.work -= limit;
      pcre2_set_match_limit(mc, static_cast<std::uint32_t>(limit));
      rc = pcre2_match(code, units, n, at, matchOptions, data, mc);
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
    int rc = pcre2_match(code, units, n, start, matchOptions, data, mc);
    if (rc == PCRE2_ERROR_MATCHLIMIT && state.lastStart != PCRE2_UNSET) {
      const std::size_t at = state.lastStart;
      rc = retryAlone(at);
      if (rc == PCRE2_ERROR_NOMATCH) {
        start = at + 1;
        continue;
      }
    }
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc <= 0) {
      ok = false;
      break;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    if (!onMatch(context, ov)) {
      ok = false;
      break;
    }
    if (!global) break;
    start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
  }
  pcre2_set_callout(mc, nullptr, nullptr);
  return ok;
}

void useInterpreterOnThisThread(bool on) { threadMatcher().interpreterOnly = on; }

EngineOptions engineOptions(bool ignoreCase, bool multiline, bool lookahead) {
  return {compileOptions(ignoreCase, multiline, lookahead), PCRE2_NEWLINE_LF};
}

}  // namespace regexp_detail
