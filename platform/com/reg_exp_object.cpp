#include "platform/com/reg_exp_object.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <array>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

// ECMAScript behaviour where PCRE2 offers it: \u escapes, unset back-references match
// the empty text, [] and [^] are classes, "$" only at the very end, "^" after a final
// line feed in multiline mode. \C could split a character, so it is refused.
constexpr std::uint32_t kBaseOptions = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                                       PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY |
                                       PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C;

std::uint32_t compileOptions(bool ignoreCase, bool multiline) {
  return kBaseOptions | (ignoreCase ? PCRE2_CASELESS : 0u) | (multiline ? PCRE2_MULTILINE : 0u);
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Contexts are only read once made, so every thread may share them.
const pcre2_compile_context* compileContext() {
  static const std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context = [] {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> c(
        pcre2_compile_context_create(nullptr));
    if (c) pcre2_set_newline(c.get(), PCRE2_NEWLINE_LF);
    return c;
  }();
  return context.get();
}

const pcre2_match_context* matchContext() {
  static const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context = [] {
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> c(
        pcre2_match_context_create(nullptr));
    if (c) {
      pcre2_set_match_limit(c.get(), kMatchLimit);
      pcre2_set_depth_limit(c.get(), kDepthLimit);
      pcre2_set_heap_limit(c.get(), kHeapLimitKiB);
    }
    return c;
  }();
  return context.get();
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Lone surrogates become U+FFFD (same length, so offsets hold), which lets every match
// call skip PCRE2's own validity check.
std::u16string validUtf16(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      ++i;
    } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
      text[i] = u'\uFFFD';
    }
  }
  return text;
}

// Runs the pattern over the subject: only the first match, or with `global` every match,
// the next search starting where the last match ended, one character further after an
// empty match. `onMatch` gets the offset vector. False when PCRE2 reports an error,
// a limit included.
template <class OnMatch>
bool scan(const pcre2_code* code, std::u16string_view subject, bool global, OnMatch&& onMatch) {
  MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data) throw std::bad_alloc();
  const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
  PCRE2_SIZE start = 0;
  while (start <= subject.size()) {
    const int rc = pcre2_match(code, units, subject.size(), start, PCRE2_NO_UTF_CHECK, data.get(),
                               const_cast<pcre2_match_context*>(matchContext()));
    if (rc == PCRE2_ERROR_NOMATCH) return true;
    if (rc <= 0) return false;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    onMatch(ov);
    if (!global) return true;
    PCRE2_SIZE next = ov[1];
    if (ov[1] <= ov[0]) {
      next = ov[0] + 1;
      if (next < subject.size() && isHighSurrogate(subject[ov[0]]) && isLowSurrogate(subject[next])) {
        ++next;
      }
    }
    start = next;
  }
  return true;
}

// The outcome of one Execute, shared by the collection and the matches taken from it.
struct MatchTable {
  std::u16string subject;
  std::uint32_t groups = 0;           // capturing groups of the pattern
  std::vector<PCRE2_SIZE> offsets;    // (groups + 1) start/end pairs per match

  std::size_t count() const { return offsets.size() / (2 * (groups + 1)); }
  const PCRE2_SIZE* match(std::size_t i) const { return offsets.data() + i * 2 * (groups + 1); }
  std::u16string text(PCRE2_SIZE from, PCRE2_SIZE to) const {
    return subject.substr(from, to - from);
  }
};

bool noArgs(ComInvokeKind kind, std::span<const VariantValue> args, ComInvokeKind wanted) {
  return kind == wanted && args.empty();
}

// An index argument (from 0) within [0, size).
std::optional<std::size_t> indexArg(std::span<const VariantValue> args, std::size_t size) {
  if (args.size() != 1) return std::nullopt;
  const std::optional<std::int32_t> index = args[0].toInt();
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= size) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

VariantValue intResult(std::size_t value) {
  return VariantValue::fromInt(static_cast<std::int32_t>(value));
}

class SubMatchesObject final : public ComObject {
 public:
  SubMatchesObject(std::shared_ptr<const MatchTable> table, std::size_t index)
      : table_(std::move(table)), index_(index) {}

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {{"Count", 1}, {"Item", 2}};
    return kMembers;
  }

  bool invoke(int id, ComInvokeKind kind, std::span<const VariantValue> args,
              VariantValue& result) override {
    if (id == 1 && noArgs(kind, args, ComInvokeKind::propertyGet)) {
      result = intResult(table_->groups);
      return true;
    }
    if (id == 2 && kind == ComInvokeKind::propertyGet) {
      const std::optional<std::size_t> group = indexArg(args, table_->groups);
      if (!group) return false;
      const PCRE2_SIZE* ov = table_->match(index_) + 2 * (*group + 1);
      if (ov[0] == PCRE2_UNSET) {
        result = VariantValue();
      } else {
        result = VariantValue::fromWide(table_->text(ov[0], ov[1]));
      }
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<const MatchTable> table_;
  std::size_t index_;
};

class MatchObject final : public ComObject {
 public:
  MatchObject(std::shared_ptr<const MatchTable> table, std::size_t index)
      : table_(std::move(table)), index_(index) {}

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {
        {"Value", 1}, {"FirstIndex", 2}, {"Length", 3}, {"SubMatches", 4}};
    return kMembers;
  }

  bool invoke(int id, ComInvokeKind kind, std::span<const VariantValue> args,
              VariantValue& result) override {
    if (!noArgs(kind, args, ComInvokeKind::propertyGet)) return false;
    const PCRE2_SIZE* ov = table_->match(index_);
    switch (id) {
      case 1: result = VariantValue::fromWide(table_->text(ov[0], ov[1])); return true;
      case 2: result = intResult(ov[0]); return true;
      case 3: result = intResult(ov[1] - ov[0]); return true;
      case 4:
        result = VariantValue::fromObject(std::make_shared<SubMatchesObject>(table_, index_));
        return true;
      default: return false;
    }
  }

 private:
  std::shared_ptr<const MatchTable> table_;
  std::size_t index_;
};

class MatchCollectionObject final : public ComObject {
 public:
  explicit MatchCollectionObject(std::shared_ptr<const MatchTable> table)
      : table_(std::move(table)) {}

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {{"Count", 1}, {"Item", 2}};
    return kMembers;
  }

  bool invoke(int id, ComInvokeKind kind, std::span<const VariantValue> args,
              VariantValue& result) override {
    if (id == 1 && noArgs(kind, args, ComInvokeKind::propertyGet)) {
      result = intResult(table_->count());
      return true;
    }
    if (id == 2 && kind == ComInvokeKind::propertyGet) {
      const std::optional<std::size_t> index = indexArg(args, table_->count());
      if (!index) return false;
      result = VariantValue::fromObject(std::make_shared<MatchObject>(table_, *index));
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<const MatchTable> table_;
};

// Appends the replacement for one match: $$, $&, $`, $', and $n / $nn for groups that
// exist (a two-digit reference to a group that does not exist falls back to one digit);
// anything else stays as written.
void appendReplacement(std::u16string& out, std::u16string_view replacement,
                       std::u16string_view subject, const PCRE2_SIZE* ov, std::uint32_t groups) {
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  auto appendGroup = [&](std::uint32_t group) {
    const PCRE2_SIZE* g = ov + 2 * group;
    if (g[0] != PCRE2_UNSET) out.append(subject.substr(g[0], g[1] - g[0]));
  };
  std::size_t i = 0;
  while (i < replacement.size()) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 == replacement.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out.push_back(u'$');
      i += 2;
    } else if (next == u'&') {
      out.append(subject.substr(ov[0], ov[1] - ov[0]));
      i += 2;
    } else if (next == u'`') {
      out.append(subject.substr(0, ov[0]));
      i += 2;
    } else if (next == u'\'') {
      out.append(subject.substr(ov[1]));
      i += 2;
    } else if (isDigit(next)) {
      const std::uint32_t one = next - u'0';
      if (i + 2 < replacement.size() && isDigit(replacement[i + 2])) {
        const std::uint32_t two = one * 10 + (replacement[i + 2] - u'0');
        if (two >= 1 && two <= groups) {
          appendGroup(two);
          i += 3;
          continue;
        }
      }
      if (one >= 1 && one <= groups) {
        appendGroup(one);
        i += 2;
      } else {
        out.push_back(u'$');
        ++i;
      }
    } else {
      out.push_back(u'$');
      ++i;
    }
  }
}

class RegExpObject final : public ComObject {
 public:
  enum Member { kPattern = 1, kIgnoreCase, kGlobal, kMultiline, kExecute, kReplace, kTest };

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {
        {"Pattern", kPattern}, {"IgnoreCase", kIgnoreCase}, {"Global", kGlobal},
        {"Multiline", kMultiline}, {"Execute", kExecute},   {"Replace", kReplace},
        {"Test", kTest}};
    return kMembers;
  }

  bool invoke(int id, ComInvokeKind kind, std::span<const VariantValue> args,
              VariantValue& result) override {
    switch (id) {
      case kPattern:
        if (noArgs(kind, args, ComInvokeKind::propertyGet)) {
          result = VariantValue::fromWide(pattern_);
          return true;
        }
        if (kind == ComInvokeKind::propertyPut && args.size() == 1) {
          std::optional<std::u16string> pattern = args[0].toWide();
          if (!pattern) return false;
          pattern_ = std::move(*pattern);
          return true;
        }
        return false;
      case kIgnoreCase: return flag(ignoreCase_, kind, args, result);
      case kGlobal: return flag(global_, kind, args, result);
      case kMultiline: return flag(multiline_, kind, args, result);
      case kExecute: return kind == ComInvokeKind::method && execute(args, result);
      case kReplace: return kind == ComInvokeKind::method && replace(args, result);
      case kTest: return kind == ComInvokeKind::method && test(args, result);
      default: return false;
    }
  }

 private:
  static bool flag(bool& value, ComInvokeKind kind, std::span<const VariantValue> args,
                   VariantValue& result) {
    if (noArgs(kind, args, ComInvokeKind::propertyGet)) {
      result = VariantValue::fromBool(value);
      return true;
    }
    if (kind == ComInvokeKind::propertyPut && args.size() == 1) {
      const std::optional<bool> b = args[0].toBool();
      if (!b) return false;
      value = *b;
      return true;
    }
    return false;
  }

  static std::optional<std::u16string> subjectArg(const VariantValue& arg) {
    std::optional<std::u16string> text = arg.toWide();
    if (!text || text->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    return validUtf16(std::move(*text));
  }

  // The compiled pattern for the current pattern and flags; null when PCRE2 rejects it.
  const pcre2_code* compiled() {
    const std::uint32_t options = compileOptions(ignoreCase_, multiline_);
    if (code_ && compiledPattern_ == pattern_ && compiledOptions_ == options) return code_.get();
    code_.reset();
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                              options, &error, &errorOffset,
                              const_cast<pcre2_compile_context*>(compileContext())));
    compiledPattern_ = pattern_;
    compiledOptions_ = options;
    return code_.get();
  }

  bool execute(std::span<const VariantValue> args, VariantValue& result) {
    if (args.size() != 1) return false;
    std::optional<std::u16string> subject = subjectArg(args[0]);
    const pcre2_code* code = compiled();
    if (!subject || !code) return false;
    auto table = std::make_shared<MatchTable>();
    table->subject = std::move(*subject);
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    table->groups = groups;
    const std::size_t pairs = 2 * (groups + 1);
    const bool ok = scan(code, table->subject, global_, [&](const PCRE2_SIZE* ov) {
      table->offsets.insert(table->offsets.end(), ov, ov + pairs);
    });
    if (!ok) return false;
    result = VariantValue::fromObject(std::make_shared<MatchCollectionObject>(std::move(table)));
    return true;
  }

  bool replace(std::span<const VariantValue> args, VariantValue& result) {
    if (args.size() != 2) return false;
    std::optional<std::u16string> subject = subjectArg(args[0]);
    std::optional<std::u16string> replacement = args[1].toWide();
    const pcre2_code* code = compiled();
    if (!subject || !replacement || !code) return false;
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    std::u16string out;
    PCRE2_SIZE copied = 0;
    const bool ok = scan(code, *subject, global_, [&](const PCRE2_SIZE* ov) {
      out.append(*subject, copied, ov[0] - copied);
      appendReplacement(out, *replacement, *subject, ov, groups);
      copied = ov[1];
    });
    if (!ok) return false;
    out.append(*subject, copied);
    result = VariantValue::fromWide(std::move(out));
    return true;
  }

  bool test(std::span<const VariantValue> args, VariantValue& result) {
    if (args.size() != 1) return false;
    std::optional<std::u16string> subject = subjectArg(args[0]);
    const pcre2_code* code = compiled();
    if (!subject || !code) return false;
    bool found = false;
    if (!scan(code, *subject, false, [&](const PCRE2_SIZE*) { found = true; })) return false;
    result = VariantValue::fromBool(found);
    return true;
  }

  std::u16string pattern_;
  bool ignoreCase_ = false;
  bool global_ = false;
  bool multiline_ = false;

  Code code_;
  std::u16string compiledPattern_;
  std::uint32_t compiledOptions_ = 0;
};

}  // namespace

std::shared_ptr<ComObject> makeRegExpObject() { return std::make_shared<RegExpObject>(); }

RegExpEngineSettings regExpEngineSettings(bool ignoreCase, bool multiline) {
  return {compileOptions(ignoreCase, multiline), PCRE2_NEWLINE_LF, kMatchLimit, kDepthLimit,
          kHeapLimitKiB};
}
