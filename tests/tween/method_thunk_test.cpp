// Method thunks: the bound method gets its object and the passed-on words in order for
// every count from 0 to 128, results come back, the floating-point environment is the
// default inside and the caller's afterwards, and the builder refuses what it cannot do.
#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
// Gates the x87 control-word checks, which exist only on x86 targets.
#define HAVE_X87 1
#endif

#include "tween/method_thunk.h"

namespace {

// The largest number of words a thunk passes on; the tests cover every count from 0 to this.
constexpr std::size_t maxCount = maxThunkArgumentWords;

// What the last method saw.
struct Seen {
  const void* object = nullptr;
  std::size_t count = 0;
  // One more slot than maxCount, because a thunk that hands on the caller's object records n + 1
  // words with n up to 128.
  std::array<MethodWord, maxCount + 1> words{};
  // Counts calls, so a test can tell that a method ran exactly once, or did not run at all.
  int calls = 0;
};
// Global because the recorded methods are plain functions with nowhere else to write. Each test
// resets it with seen = {} before a call.
Seen seen;

// Maps every index of a pack to MethodWord, so expanding I... yields exactly that many word
// parameters.
template <std::size_t>
using WordAt = MethodWord;

// Declared only; the index_sequence specialization below is the one used.
template <class Indices>
struct Recorder;

template <std::size_t... I>
struct Recorder<std::index_sequence<I...>> {
  // A method taking exactly sizeof...(I) words after its object.
  static MethodWord method(void* object, WordAt<I>... words) {
    // Gathers the words in parameter order, so received[k] is the k-th word after the object.
    const std::array<MethodWord, sizeof...(I)> received{words...};
    seen.object = object;
    seen.count = received.size();
    for (std::size_t k = 0; k < received.size(); ++k) seen.words[k] = received[k];
    ++seen.calls;
    // The result depends on the count, so the caller can see the value came back from the recorder
    // with the right arity.
    return resultFor(sizeof...(I));
  }
  // Calls a thunk with exactly sizeof...(I) words.
  static MethodWord call(CodeAddress thunk, const MethodWord* words) {
    (void)words;
    // Calls the thunk without an object argument, since the thunk supplies the bound object
    // itself. The (void)words above keeps the empty pack free of unused-parameter warnings.
    return reinterpret_cast<MethodWord (*)(WordAt<I>...)>(thunk)(words[I]...);
  }
  static MethodWord resultFor(std::size_t count) {
    // The shift keeps the pattern in the top bytes of any word size: 0 for 8-byte words, 32 for
    // 4-byte words, giving 0x7E570000. The count is added into the low bytes, which are zero for
    // every count used here.
    return static_cast<MethodWord>(0x7E57000000000000ull >> (8 * (8 - sizeof(MethodWord)))) + count;
  }
};

// Builds two parallel arrays, one entry per count n. methods[n] is the recorder taking n words,
// cast to Operation. callers[n] calls a thunk with n words.
template <std::size_t... N>
constexpr auto makeRecorders(std::index_sequence<N...>) {
  struct Entries {
    std::array<Operation, sizeof...(N)> methods;
    std::array<MethodWord (*)(CodeAddress, const MethodWord*), sizeof...(N)> callers;
  };
  // The cast is needed because each recorder's signature differs from Operation; the thunk calls
  // it with the right words.
  return Entries{{reinterpret_cast<Operation>(&Recorder<std::make_index_sequence<N>>::method)...},
                 {&Recorder<std::make_index_sequence<N>>::call...}};
}

// Entry n takes n words; method number n + 1. One more than the largest count, for the
// ECX word.
const auto recorders = makeRecorders(std::make_index_sequence<maxCount + 2>{});

// i = 0 gives 0x01010101 and i = 1 gives 0x02020202, so each word differs from the others in every
// low byte. The pattern fills the high bytes, so a word cut short or shifted by a byte would not
// compare equal.
MethodWord wordFor(std::size_t i) {
  // Every byte of the word matters, high ones included.
  return static_cast<MethodWord>(0xA5C3000000000000ull >> (8 * (8 - sizeof(MethodWord)))) ^
         static_cast<MethodWord>(0x01010101u * (i + 1));
}

// maxCount + 1 distinct words, enough for the largest call, which includes the caller's object
// word.
std::array<MethodWord, maxCount + 1> words() {
  std::array<MethodWord, maxCount + 1> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = wordFor(i);
  return all;
}

// Method number n + 1 picks table entry n, the recorder taking n words, so every count from 0 to
// 128 is tried.
TEST(MethodThunk, PassesObjectAndWordsForEveryCount) {
  static std::array<int, maxCount + 1> objects{};
  const auto given = words();
  for (std::size_t n = 0; n <= maxCount; ++n) {
    SCOPED_TRACE(n);
    // Each count is built with the last flag both false and true, and both must deliver the same
    // words and result.
    for (bool callerRemoves : {false, true}) {
      const CodeAddress thunk =
          makeMethodThunk(&objects[n], recorders.methods, static_cast<std::int32_t>(n + 1),
                          static_cast<std::int32_t>(n), false, callerRemoves);
      ASSERT_NE(thunk, nullptr);
      seen = {};
      // resultFor is static, so any Recorder instantiation gives the value the n-word recorder
      // returns.
      EXPECT_EQ(recorders.callers[n](thunk, given.data()), Recorder<std::index_sequence<>>::resultFor(n));
      EXPECT_EQ(seen.calls, 1);
      EXPECT_EQ(seen.object, &objects[n]);
      ASSERT_EQ(seen.count, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(seen.words[i], given[i]) << "word " << i;
    }
  }
}

// With the fifth argument true, the caller's first word arrives as the first word after the bound
// object. That is why method number n + 2, the recorder taking n + 1 words, is used.
TEST(MethodThunk, HandsOnTheCallersObjectFirst) {
  static int object;
  const auto given = words();  // given[0] plays the caller's object
  // 128 leads to 129 received words, which the extra recorder entry and the extra seen slot allow.
  for (std::size_t n : {0u, 1u, 2u, 6u, 7u, 127u, 128u}) {
    SCOPED_TRACE(n);
    const CodeAddress thunk = makeMethodThunk(&object, recorders.methods, static_cast<std::int32_t>(n + 2),
                                              static_cast<std::int32_t>(n), true);
    ASSERT_NE(thunk, nullptr);
    seen = {};
    // The caller passes n + 1 words; given[0] stands for the caller's object.
    recorders.callers[n + 1](thunk, given.data());
    EXPECT_EQ(seen.object, &object);
    ASSERT_EQ(seen.count, n + 1);
    for (std::size_t i = 0; i <= n; ++i) EXPECT_EQ(seen.words[i], given[i]) << "word " << i;
  }
}

// Counts outside 0..128, method numbers outside 1..table size and null table entries must all give
// nullptr.
TEST(MethodThunk, RefusesWhatItCannotBuild) {
  static int object;
  std::array<Operation, 3> table = {recorders.methods[0], nullptr, recorders.methods[0]};
  struct Case {
    const char* what;
    std::int32_t methodNumber;
    std::optional<std::int32_t> count;
  };
  const Case cases[] = {
      {"129 words", 1, 129},
      {"-1 words", 1, -1},
      {"smallest count", 1, std::numeric_limits<std::int32_t>::min()},
      {"largest count", 1, std::numeric_limits<std::int32_t>::max()},
      {"empty table entry", 2, 0},
      {"method number 0", 0, 0},
      {"negative method number", -3, 0},
      {"beyond the table", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case uses the same valid object, so only the number or the count is responsible for the
    // refusal.
    EXPECT_EQ(makeMethodThunk(&object, table, c.methodNumber, c.count), nullptr);
  }
  // An empty table refuses even method number 1.
  EXPECT_EQ(makeMethodThunk(&object, {}, 1), nullptr);
  // The same table builds with good numbers; the count defaults to 0.
  EXPECT_NE(makeMethodThunk(&object, table, 3), nullptr);
  // An explicit count of 0 builds as well.
  EXPECT_NE(makeMethodThunk(&object, table, 1, 0), nullptr);
}

// The thunk keeps the method address it read at build time; clearing the table entry afterwards
// must not change what it calls.
TEST(MethodThunk, ReadsTheEntryWhenBuilt) {
  static int object;
  std::array<Operation, 1> table = {recorders.methods[1]};
  const CodeAddress thunk = makeMethodThunk(&object, table, 1, 1);
  ASSERT_NE(thunk, nullptr);
  // After this line the table no longer holds the method, so only the address stored in the thunk
  // can reach it.
  table[0] = nullptr;
  seen = {};
  const MethodWord word = 99;
  recorders.callers[1](thunk, &word);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.words[0], 99u);
}

// Returns a double, so the floating-point return path through the thunk is checked.
double halfOf(void* object) { return *static_cast<double*>(object) / 2; }
std::int64_t negated(void* object, MethodWord word) {
  // With the object 0x100000000 and the word 7, the result is -0x100000007, which needs the upper
  // 32 bits of the return value.
  return -static_cast<std::int64_t>(word) - *static_cast<std::int64_t*>(object);
}

TEST(MethodThunk, HandsBackTheMethodsResult) {
  static double real = 5;
  static std::int64_t integer = 0x100000000LL;
  const std::array<Operation, 2> table = {reinterpret_cast<Operation>(&halfOf),
                                          reinterpret_cast<Operation>(&negated)};
  const CodeAddress half = makeMethodThunk(&real, table, 1);
  const CodeAddress negate = makeMethodThunk(&integer, table, 2, 1);
  ASSERT_NE(half, nullptr);
  ASSERT_NE(negate, nullptr);
  // 5 / 2 = 2.5 must come back exactly.
  EXPECT_EQ(reinterpret_cast<double (*)()>(half)(), 2.5);
  EXPECT_EQ(reinterpret_cast<std::int64_t (*)(MethodWord)>(negate)(7), -0x100000007LL);
}

// What the method found and did in its floating-point environment.
struct FloatingPointSeen {
  int rounding = -1;
  int enabledTraps = -1;
  int flagsOnEntry = -1;
  unsigned x87ControlWord = 0;
  double quotient = 0;
  long double x87Quotient = 0;
  int flagsAfterDivision = 0;
};
FloatingPointSeen fpSeen;

// Records the environment on entry, then divides by zero in double and long double. On x86, long
// double goes through the x87, so both units are exercised.
void divideByZero(void*) {
  fpSeen.rounding = std::fegetround();
  // fegetexcept and feenableexcept are glibc extensions; they report and set which exceptions
  // trap.
  fpSeen.enabledTraps = fegetexcept();
  fpSeen.flagsOnEntry = std::fetestexcept(FE_ALL_EXCEPT);
#ifdef HAVE_X87
  fpu_control_t cw;
  _FPU_GETCW(cw);
  fpSeen.x87ControlWord = cw;
#endif
  // volatile keeps the divisions from being folded at compile time, so they raise the flag at run
  // time.
  volatile double zero = 0;
  volatile long double longZero = 0;
  fpSeen.quotient = 1 / zero;
  fpSeen.x87Quotient = 1 / longZero;
  fpSeen.flagsAfterDivision = std::fetestexcept(FE_DIVBYZERO);
  // The method leaves its own settings behind; they must not reach the caller.
  std::fesetround(FE_DOWNWARD);
  // Rounding down and an overflow trap, both left set when the method returns.
  feenableexcept(FE_OVERFLOW);
}

// Puts the default environment back whatever happens in a test.
struct DefaultEnvironmentAfterwards {
  // FE_DFL_ENV resets rounding, traps and flags, so later code never runs with the test's unmasked
  // traps.
  ~DefaultEnvironmentAfterwards() { std::fesetenv(FE_DFL_ENV); }
};

// The caller's own flags, raised by the x87 or by SSE arithmetic.
void raiseX87Inexact() { std::feraiseexcept(FE_INEXACT); }  // glibc raises it on the x87
// 1e-308 * 1e-10 = 1e-318 is subnormal, so double arithmetic raises underflow and inexact.
void raiseSseUnderflow() {
  volatile double tiny = 1e-308;
  volatile double result = tiny * 1e-10;
  (void)result;
}

struct CallerState {
  const char* what;
  int rounding;
  int traps;
  void (*raise)();
  int flags;
  // Whether the x87 precision-control field is set to single before the call.
  bool singlePrecision;
};

TEST(MethodThunk, MethodRunsInTheDefaultEnvironmentAndTheCallersComesBack) {
  static int object;
  const std::array<Operation, 1> table = {reinterpret_cast<Operation>(&divideByZero)};
  const CodeAddress thunk = makeMethodThunk(&object, table, 1);
  ASSERT_NE(thunk, nullptr);

  // Three caller environments, each differing from the default in rounding and some in traps,
  // flags and x87 precision.
  const CallerState states[] = {
      {"traps unmasked, x87 flag, single precision", FE_UPWARD, FE_DIVBYZERO | FE_INVALID,
       raiseX87Inexact, FE_INEXACT, true},
      {"defaults but the rounding, no flags", FE_TOWARDZERO, 0, nullptr, 0, false},
      {"overflow unmasked, SSE flags", FE_DOWNWARD, FE_OVERFLOW, raiseSseUnderflow,
       FE_UNDERFLOW | FE_INEXACT, false},
  };
  for (const CallerState& state : states) {
    SCOPED_TRACE(state.what);
    fpSeen = {};
    int rounding, traps, flags;
    unsigned callerControlWord = 0, controlWordAfter = 0;
    {
      // Declared first in the block, so it resets the environment when the block ends, after the
      // readings below and before the expectations run.
      DefaultEnvironmentAfterwards restore;
      std::fesetround(state.rounding);
      if (state.raise != nullptr) state.raise();
      if (state.traps != 0) feenableexcept(state.traps);
#ifdef HAVE_X87
      fpu_control_t cw;
      _FPU_GETCW(cw);
      if (state.singlePrecision) {
        // _FPU_EXTENDED covers the whole precision field, so clearing it and then setting
        // _FPU_SINGLE selects single precision.
        cw = static_cast<fpu_control_t>((cw & ~_FPU_EXTENDED) | _FPU_SINGLE);
        _FPU_SETCW(cw);
      }
      // Recorded whether or not the precision was changed, so the comparison after the call covers
      // both cases.
      callerControlWord = cw;
#endif
      reinterpret_cast<void (*)()>(thunk)();
      // Read right after the call, before the guard restores the default.
      rounding = std::fegetround();
      traps = fegetexcept();
      flags = std::fetestexcept(FE_ALL_EXCEPT);
#ifdef HAVE_X87
      _FPU_GETCW(cw);
      controlWordAfter = cw;
#endif
    }

    // Inside: the default environment; the divisions by zero gave infinities, no trap.
    EXPECT_EQ(fpSeen.rounding, FE_TONEAREST);
    // No traps enabled inside, even when the caller had unmasked division by zero; otherwise the
    // division would have trapped.
    EXPECT_EQ(fpSeen.enabledTraps, 0);
    // The caller's raised flags must be invisible on entry.
    EXPECT_EQ(fpSeen.flagsOnEntry, 0);
    EXPECT_EQ(fpSeen.quotient, std::numeric_limits<double>::infinity());
    EXPECT_EQ(fpSeen.x87Quotient, std::numeric_limits<long double>::infinity());
    // Masked to FE_DIVBYZERO, so only that bit of the flags the method raised is compared.
    EXPECT_EQ(fpSeen.flagsAfterDivision, FE_DIVBYZERO);
#ifdef HAVE_X87
    // The x87 control word inside is the platform default, including full precision.
    EXPECT_EQ(fpSeen.x87ControlWord, static_cast<unsigned>(_FPU_DEFAULT));
    // The caller's control word, single precision included, is back after the call.
    EXPECT_EQ(controlWordAfter, callerControlWord);
#endif
    // Afterwards: the caller's rounding, traps and flags, none of the method's.
    EXPECT_EQ(rounding, state.rounding);
    EXPECT_EQ(traps, state.traps);
    // Exactly the caller's flags: the method's division-by-zero flag must not leak out.
    EXPECT_EQ(flags, state.flags);
  }
}

// Touches only the call count, so an unbound thunk that still reached it would show.
void countCall(void*) { ++seen.calls; }

TEST(MethodThunk, UnboundThunkReachesNothing) {
  static int object;
  const std::array<Operation, 1> table = {reinterpret_cast<Operation>(&countCall)};
  const CodeAddress thunk = makeMethodThunk(&object, table, 1);
  ASSERT_NE(thunk, nullptr);
  seen = {};
  reinterpret_cast<void (*)()>(thunk)();
  EXPECT_EQ(seen.calls, 1);
  unbindMethodThunk(thunk);
  // Called as if it returned a word, to read the 0 that an unbound thunk gives.
  EXPECT_EQ(reinterpret_cast<MethodWord (*)()>(thunk)(), 0u);
  // The count stays 1, so the method was not reached after unbinding.
  EXPECT_EQ(seen.calls, 1);
  unbindMethodThunk(nullptr);  // not a thunk: ignored
}

// The permissions of the mapping that holds an address, and whether any mapping of
// the process is writable and executable at once.
struct Mappings {
  std::string permissionsAt;
  bool anyWritableAndExecutable = false;
};

// Each /proc/self/maps line begins with a hex range "from-to" and a permission field such as
// "r-xp", split here on whitespace.
Mappings readMappings(const void* address) {
  Mappings result;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    const auto dash = range.find('-');
    const std::uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
    // Ranges are half open: to is the first address past the mapping.
    if (at >= from && at < to) result.permissionsAt = permissions;
    // The second character is 'w' when writable and the third is 'x' when executable.
    if (permissions.size() >= 3 && permissions[1] == 'w' && permissions[2] == 'x')
      result.anyWritableAndExecutable = true;
  }
  return result;
}

TEST(MethodThunk, CodeIsNeverWritableAndExecutableAtOnce) {
  static int object;
  const std::array<Operation, 1> table = {reinterpret_cast<Operation>(&countCall)};
  CodeAddress thunk = nullptr;
  // 200 thunks, enough to fill several pages, so the permissions are checked on a page that is not
  // the first.
  for (int i = 0; i < 200; ++i) thunk = makeMethodThunk(&object, table, 1);  // several pages
  ASSERT_NE(thunk, nullptr);
  const Mappings mappings = readMappings(reinterpret_cast<const void*>(thunk));
  // Four characters: read, write, execute, and shared or private.
  ASSERT_EQ(mappings.permissionsAt.size(), 4u);
  EXPECT_EQ(mappings.permissionsAt.substr(0, 3), "r-x");
  EXPECT_FALSE(mappings.anyWritableAndExecutable);
}

TEST(MethodThunk, MakeExecutableRunsCopiedCode) {
  // An empty byte list is refused.
  EXPECT_EQ(makeExecutable({}), nullptr);
#if defined(__x86_64__)
  // mov eax, 42; ret
  const CodeAddress code = makeExecutable({0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3});
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(code)(), 42);
  EXPECT_EQ(readMappings(reinterpret_cast<const void*>(code)).permissionsAt.substr(0, 3), "r-x");
#else
  GTEST_SKIP() << "machine code for x86-64 only";
#endif
}

}  // namespace
