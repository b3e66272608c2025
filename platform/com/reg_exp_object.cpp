/*
 * Implements the RegExp object and the collection, match and sub-match objects that Execute hands
 * out. Each Execute, Replace or Test asks compileRegExp for the current pattern and flags, so
 * property changes apply from the next call. Execute records every match's offsets in a MatchTable
 * owned by the collection. Match objects keep the collection alive through aliasing shared
 * pointers, and a match's SubMatches keeps its match alive the same way. Replace copies the text
 * between matches and expands each replacement template, failing past kMaxReplaceUnits.
 */
#include "platform/com/reg_exp_object.h"

#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/com/reg_exp_engine.h"
#include "platform/com/reg_exp_syntax.h"

namespace {

using regexp_detail::CompiledRegExp;
using regexp_detail::kUnset;

// The outcome of one Execute, shared by the collection and the matches taken from it.
// Offsets fit 32 bits: subjects are limited to INT32_MAX units.
struct MatchTable {
  // Stands for kUnset in 32-bit storage; no real offset can equal it because subjects stay within
  // INT32_MAX units.
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  VariantValue subject;                // a text variant, shared with the caller's
  std::uint32_t groups = 0;            // capturing groups of the pattern
  std::vector<std::uint32_t> offsets;  // (groups + 1) start/end pairs per match

  // Each match takes 2 * (groups + 1) offsets: with 2 groups that is 6, so 12 offsets hold 2
  // matches.
  std::size_t count() const { return offsets.size() / (2 * (groups + 1)); }
  // Pair 0 is the whole match and pair g + 1 is capturing group g + 1, so callers index groups
  // from pair 1.
  const std::uint32_t* match(std::size_t i) const { return offsets.data() + i * 2 * (groups + 1); }
  std::u16string_view text(std::uint32_t from, std::uint32_t to) const {
    // Assumes from <= to; the offsets recorded by Execute keep this for every set pair.
    return subject.wideValue().substr(from, to - from);
  }
};

// The argument as a text variant: a text as it is (shared), anything else converted.
std::optional<VariantValue> textArg(const VariantValue& arg) {
  // A text variant is returned as it is, so no copy of the subject is made.
  if (arg.kind() == VariantValue::Kind::text) return arg;
  std::optional<std::u16string> text = arg.toWide();
  if (!text) return std::nullopt;
  return VariantValue::fromWide(std::move(*text));
}

bool noArgs(ComInvokeKind kind, ComArgs args, ComInvokeKind wanted) {
  return kind == wanted && args.empty();
}

// An index argument (from 0) within [0, size).
std::optional<std::size_t> indexArg(ComArgs args, std::size_t size) {
  if (args.size() != 1) return std::nullopt;
  const std::optional<std::int32_t> index = args[0].toInt();
  // Fails on a non-integer, a negative index or one at or past size: with size 3, index 3 is
  // refused.
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= size) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

VariantValue intResult(std::size_t value) {
  // The values passed here fit 32 bits: offsets are bounded by the subject limit, and counts by
  // kMaxMatchTableOffsets.
  return VariantValue::fromInt(static_cast<std::int32_t>(value));
}

// The groups of one match; lives inside its match object, whose lifetime it shares.
class SubMatchesObject final : public ComObject {
 public:
  // Keeps only a reference to the table; it stays valid because the MatchObject holding this
  // object as a member also holds the table's shared pointer.
  SubMatchesObject(const MatchTable& table, std::size_t index) : table_(table), index_(index) {}

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {{"Count", 1}, {"Item", 2}};
    return kMembers;
  }

  bool invoke(int id, ComInvokeKind kind, ComArgs args, VariantValue& result) override {
    if (id == 1 && noArgs(kind, args, ComInvokeKind::propertyGet)) {
      result = intResult(table_.groups);
      return true;
    }
    if (id == 2 && kind == ComInvokeKind::propertyGet) {
      const std::optional<std::size_t> group = indexArg(args, table_.groups);
      if (!group) return false;
      // Item(0) skips the whole-match pair, so it reads the match's offsets 2 and 3.
      const std::uint32_t* ov = table_.match(index_) + 2 * (*group + 1);
      // A group that took no part reads as an empty variant rather than empty text.
      if (ov[0] == MatchTable::kNone) {
        result = VariantValue();
      } else {
        result = VariantValue::fromWide(table_.text(ov[0], ov[1]));
      }
      return true;
    }
    return false;
  }

 private:
  const MatchTable& table_;
  std::size_t index_;
};

class MatchObject final : public ComObject, public std::enable_shared_from_this<MatchObject> {
 public:
  // groups_ is declared after table_, so *table_ is already set when groups_ is built from it.
  MatchObject(std::shared_ptr<const MatchTable> table, std::size_t index)
      : table_(std::move(table)), index_(index), groups_(*table_, index) {}

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {
        {"Value", 1}, {"FirstIndex", 2}, {"Length", 3}, {"SubMatches", 4}};
    return kMembers;
  }

  bool invoke(int id, ComInvokeKind kind, ComArgs args, VariantValue& result) override {
    if (!noArgs(kind, args, ComInvokeKind::propertyGet)) return false;
    const std::uint32_t* ov = table_->match(index_);
    switch (id) {
      case 1: result = VariantValue::fromWide(table_->text(ov[0], ov[1])); return true;
      case 2: result = intResult(ov[0]); return true;
      case 3: result = intResult(ov[1] - ov[0]); return true;
      case 4:
        // The aliasing constructor returns a pointer to the member that shares ownership of the
        // whole match. This requires the match to be owned by a shared_ptr, as it is when made in
        // Item.
        result = VariantValue::fromObject(std::shared_ptr<ComObject>(shared_from_this(), &groups_));
        return true;
      default: return false;
    }
  }

 private:
  std::shared_ptr<const MatchTable> table_;
  std::size_t index_;
  SubMatchesObject groups_;
};

// Owns the table; the matches taken from it share the collection's lifetime.
class MatchCollectionObject final : public ComObject,
                                    public std::enable_shared_from_this<MatchCollectionObject> {
 public:
  // Execute fills the table through this before the collection is handed to the caller.
  MatchTable& table() { return table_; }

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {{"Count", 1}, {"Item", 2}};
    return kMembers;
  }

  bool invoke(int id, ComInvokeKind kind, ComArgs args, VariantValue& result) override {
    if (id == 1 && noArgs(kind, args, ComInvokeKind::propertyGet)) {
      result = intResult(table_.count());
      return true;
    }
    if (id == 2 && kind == ComInvokeKind::propertyGet) {
      const std::optional<std::size_t> index = indexArg(args, table_.count());
      if (!index) return false;
      // This pointer aliases the collection, so each match object keeps the whole collection and
      // its subject alive.
      std::shared_ptr<const MatchTable> table(shared_from_this(), &table_);
      result = VariantValue::fromObject(std::make_shared<MatchObject>(std::move(table), *index));
      return true;
    }
    return false;
  }

 private:
  MatchTable table_;
};

// Appends the replacement for one match: $$, $&, $`, $', and $n / $nn for groups that
// exist (a two-digit reference to a group that does not exist falls back to one digit);
// anything else stays as written. False, with the output left partial, when it would
// grow beyond kMaxReplaceUnits.
bool appendReplacement(std::u16string& out, std::u16string_view replacement,
                       std::u16string_view subject, const std::size_t* ov, std::uint32_t groups) {
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  auto append = [&](std::u16string_view text) {
    // Subtracts from the cap instead of adding, so the check cannot overflow; this relies on out
    // never exceeding kMaxReplaceUnits.
    if (text.size() > kMaxReplaceUnits - out.size()) return false;
    out.append(text);
    return true;
  };
  auto appendGroup = [&](std::uint32_t group) {
    const std::size_t* g = ov + 2 * group;
    // An unset group appends nothing and counts as success.
    return g[0] == kUnset || append(subject.substr(g[0], g[1] - g[0]));
  };
  std::size_t i = 0;
  while (i < replacement.size()) {
    const char16_t c = replacement[i];
    const char16_t next = i + 1 < replacement.size() ? replacement[i + 1] : u'\0';
    bool ok = true;
    // Copies text up to the next '$' in one append. A '$' that ends the replacement is plain text:
    // for "a$", "a" is copied, then the lone "$".
    if (c != u'$' || i + 1 == replacement.size()) {
      const std::size_t literal = std::min(replacement.find(u'$', i + 1), replacement.size());
      ok = append(replacement.substr(i, literal - i));
      i = literal;
    } else if (next == u'$') {
      ok = append(u"$");
      i += 2;
    } else if (next == u'&') {
      ok = append(subject.substr(ov[0], ov[1] - ov[0]));
      i += 2;
    } else if (next == u'`') {
      ok = append(subject.substr(0, ov[0]));
      i += 2;
    } else if (next == u'\'') {
      // $' is everything after the match.
      ok = append(subject.substr(std::min(ov[1], subject.size())));
      i += 2;
    } else if (isDigit(next)) {
      // For a reference, the two-digit group is tried first. With 3 groups, "$12" gives group 1
      // followed by a literal "2"; "$0" gives "$" and the "0" is then copied as text.
      const std::uint32_t one = next - u'0';
      const bool twoDigits = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const std::uint32_t two = twoDigits ? one * 10 + (replacement[i + 2] - u'0') : 0;
      if (twoDigits && two >= 1 && two <= groups) {
        ok = appendGroup(two);
        i += 3;
      } else if (one >= 1 && one <= groups) {
        ok = appendGroup(one);
        i += 2;
      } else {
        ok = append(u"$");
        ++i;
      }
    } else {
      ok = append(u"$");
      ++i;
    }
    if (!ok) return false;
  }
  return true;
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

  bool invoke(int id, ComInvokeKind kind, ComArgs args, VariantValue& result) override {
    switch (id) {
      case kPattern:
        if (noArgs(kind, args, ComInvokeKind::propertyGet)) {
          // An unset pattern reads as empty text, not as an empty variant.
          result = pattern_.isEmpty() ? VariantValue::fromWide({}) : pattern_;
          return true;
        }
        if (kind == ComInvokeKind::propertyPut && args.size() == 1) {
          // A value that does not convert to text makes the put fail and leaves the pattern
          // unchanged.
          std::optional<VariantValue> pattern = textArg(args[0]);
          if (!pattern) return false;
          pattern_ = std::move(*pattern);
          return true;
        }
        return false;
      case kIgnoreCase: return flag(ignoreCase_, kind, args, result);
      case kGlobal: return flag(global_, kind, args, result);
      case kMultiline: return flag(multiline_, kind, args, result);
      // Methods answer only a method call; a property get on them fails.
      case kExecute: return kind == ComInvokeKind::method && execute(args, result);
      case kReplace: return kind == ComInvokeKind::method && replace(args, result);
      case kTest: return kind == ComInvokeKind::method && test(args, result);
      default: return false;
    }
  }

 private:
  // Shared getter and setter for the three boolean flags; a value that does not convert to a
  // boolean fails the put.
  static bool flag(bool& value, ComInvokeKind kind, ComArgs args, VariantValue& result) {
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

  static std::optional<VariantValue> subjectArg(const VariantValue& arg) {
    std::optional<VariantValue> text = textArg(arg);
    // This limit keeps every offset within 32 bits for MatchTable and distinct from kNone.
    constexpr std::size_t kMaxUnits = std::numeric_limits<std::int32_t>::max();
    if (!text || text->wideValue().size() > kMaxUnits) {
      return std::nullopt;
    }
    return text;
  }

  // The compiled pattern for the current pattern and flags; null when it is refused.
  std::shared_ptr<const CompiledRegExp> compiled() const {
    // An unset pattern compiles as the empty pattern.
    const std::u16string_view pattern =
        pattern_.isEmpty() ? std::u16string_view() : pattern_.wideValue();
    return regexp_detail::compileRegExp(pattern, ignoreCase_, multiline_);
  }

  bool execute(ComArgs args, VariantValue& result) {
    if (args.size() != 1) return false;
    std::optional<VariantValue> subject = subjectArg(args[0]);
    if (!subject) return false;
    const std::shared_ptr<const CompiledRegExp> re = compiled();
    if (!re) return false;
    // The collection is made before the scan so that the callback writes straight into its table.
    auto collection = std::make_shared<MatchCollectionObject>();
    MatchTable& table = collection->table();
    table.subject = std::move(*subject);
    table.groups = regexp_detail::groupCount(*re);
    const std::size_t pairs = 2 * (std::size_t{table.groups} + 1);
    std::vector<std::uint32_t>& offsets = table.offsets;
    const bool ok = regexp_detail::scanMatches(*re, table.subject.wideValue(), global_, [&](const std::size_t* ov) {
      // Checked before appending so the table never passes kMaxMatchTableOffsets. Returning false
      // stops the scan, and Execute then fails.
      if (pairs > kMaxMatchTableOffsets - offsets.size()) return false;
      if (offsets.empty()) offsets.reserve(pairs);
      for (std::size_t k = 0; k < pairs; ++k) {
        // The narrowing cannot lose bits, because subjectArg bounds the subject at INT32_MAX
        // units.
        offsets.push_back(ov[k] == kUnset ? MatchTable::kNone : static_cast<std::uint32_t>(ov[k]));
      }
      return true;
    });
    // A scan stopped by the cap, a budget, a limit or the deadline gives no result rather than a
    // partial collection.
    if (!ok) return false;
    // Shrinks only when more than 4096 slots sit unused, so small tables skip the reallocation.
    if (table.offsets.capacity() - table.offsets.size() > 4096) {
      table.offsets.shrink_to_fit();  // a large table should not keep its growth room
    }
    result = VariantValue::fromObject(std::move(collection));
    return true;
  }

  bool replace(ComArgs args, VariantValue& result) {
    if (args.size() != 2) return false;
    const std::optional<VariantValue> subject = subjectArg(args[0]);
    const std::optional<std::u16string> replacement = args[1].toWide();
    if (!subject || !replacement) return false;
    const std::shared_ptr<const CompiledRegExp> re = compiled();
    if (!re) return false;
    const std::uint32_t groups = regexp_detail::groupCount(*re);
    const std::u16string_view text = subject->wideValue();
    std::u16string out;
    std::size_t copied = 0;
    const bool ok = regexp_detail::scanMatches(*re, text, global_, [&](const std::size_t* ov) {
      // Takes the text between the last copied position and this match's start. If the match
      // starts before copied, the length clamps to 0.
      const std::u16string_view before = text.substr(copied, ov[0] - std::min(copied, ov[0]));
      if (before.size() > kMaxReplaceUnits - out.size()) return false;
      out.append(before);
      if (!appendReplacement(out, *replacement, text, ov, groups)) return false;
      // The max keeps copied from moving backwards.
      copied = std::max(copied, ov[1]);
      return true;
    });
    // With no match, copied stays 0 and the whole subject is returned unchanged.
    const std::u16string_view rest = text.substr(std::min(copied, text.size()));
    // A stopped scan fails the whole Replace even though out already holds partial text.
    if (!ok || rest.size() > kMaxReplaceUnits - out.size()) return false;
    out.append(rest);
    result = VariantValue::fromWide(std::move(out));
    return true;
  }

  bool test(ComArgs args, VariantValue& result) {
    if (args.size() != 1) return false;
    const std::optional<VariantValue> subject = subjectArg(args[0]);
    if (!subject) return false;
    const std::shared_ptr<const CompiledRegExp> re = compiled();
    if (!re) return false;
    bool found = false;
    // Not global, so only the leftmost match reaches the callback. With no match, found stays
    // false and Test returns false.
    if (!regexp_detail::scanMatches(*re, subject->wideValue(), false, [&](const std::size_t*) {
          found = true;
          return true;
        })) {
      return false;
    }
    result = VariantValue::fromBool(found);
    return true;
  }

  // Starts as an empty variant; a put always stores a text variant.
  VariantValue pattern_;  // empty until a pattern is set: reads as empty text
  bool ignoreCase_ = false;
  bool global_ = false;
  bool multiline_ = false;
};

}  // namespace

std::shared_ptr<ComObject> makeRegExpObject() { return std::make_shared<RegExpObject>(); }

RegExpEngineSettings regExpEngineSettings(std::u16string_view pattern, bool ignoreCase,
                                          bool multiline) {
  // A refused pattern still gets its options, computed as if it had no lookahead, with an empty
  // PCRE2 pattern.
  std::optional<regexp_detail::TranslatedPattern> t = regexp_detail::translatePattern(pattern, ignoreCase);
  const regexp_detail::EngineOptions options =
      regexp_detail::engineOptions(ignoreCase, multiline, t && t->lookahead);
  return {t ? std::move(t->pcre2) : std::u16string(), options.compileOptions, options.newline};
}
