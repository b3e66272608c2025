#include "platform/com/reg_exp_syntax.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/com/reg_exp_unicode.h"

namespace regexp_detail {
namespace {

constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();
// ECMAScript engines treat larger counts as unbounded too.
constexpr std::uint32_t kCountCeiling = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kPcreMaxRepeat = 65535;
// Repeats of one unit up to this many take their units without being charged.
constexpr std::uint32_t kSmallRepeat = 16;
// A class that matches no unit, one unit long.
constexpr const char16_t* kNoUnit = u"[^\\x{0}-\\x{ffff}]";

enum ClassEscape : unsigned {
  kDigit = 1, kNotDigit = 2, kWord = 4, kNotWord = 8, kSpace = 16, kNotSpace = 32
};

struct CharSet {
  std::vector<std::pair<char16_t, char16_t>> ranges;
  unsigned escapes = 0;
  bool negated = false;

  void add(char16_t c) { ranges.emplace_back(c, c); }
};

enum class GroupKind { capture, plain, ahead, notAhead, behind, notBehind };

struct Node {
  enum class Kind { sequence, alternation, character, set, dot, anchor, group, backReference, repeat };
  Kind kind = Kind::sequence;
  char16_t ch = 0;
  CharSet set;
  const char16_t* anchor = u"";
  GroupKind group = GroupKind::plain;
  std::uint32_t number = 0;   // group number, or the group a back-reference names
  std::u16string name;        // named back-reference, resolved after parsing
  std::uint32_t min = 0, max = 0;
  bool lazy = false;
  std::vector<Node> children;
};

// What follows the last item of a pattern, as the `next` of Parser::emit.
const Node kEndOfPattern;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isOctal(char16_t c) { return c >= u'0' && c <= u'7'; }
bool isAsciiLetter(char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; }
int hexValue(char16_t c) {
  if (isDigit(c)) return c - u'0';
  if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f') return (c | 0x20) - u'a' + 10;
  return -1;
}

class Parser {
 public:
  Parser(std::u16string_view pattern, bool ignoreCase) : p_(pattern), ignoreCase_(ignoreCase) {}

  std::optional<TranslatedPattern> run() {
    prescan();
    Node root = disjunction();
    if (failed_ || i_ != p_.size()) return std::nullopt;  // an unmatched ")" stops early
    if (!resolveNames(root)) return std::nullopt;
    TranslatedPattern out;
    out.groups = groups_;
    out.pcre2 = u"(?C1)(?:";
    emit(root, true, out.pcre2, &kEndOfPattern);
    out.pcre2 += u")";
    if (tooLarge_ || out.pcre2.size() > kMaxTranslatedUnits) return std::nullopt;
    // Literals are written as codes, so these can only be assertions.
    out.lookahead = out.pcre2.find(u"(?=") != std::u16string::npos ||
                    out.pcre2.find(u"(?!") != std::u16string::npos;
    return out;
  }

 private:
  // The whole pattern decides two things before parsing: how many groups there are (a
  // decimal escape up to that count is a back-reference, above it an octal or identity
  // escape) and whether any group is named (then \k must name one).
  void prescan() {
    bool inClass = false;
    for (std::size_t i = 0; i < p_.size(); ++i) {
      const char16_t c = p_[i];
      if (c == u'\\') {
        ++i;
      } else if (inClass) {
        if (c == u']') inClass = false;
      } else if (c == u'[') {
        inClass = true;
      } else if (c == u'(') {
        if (i + 1 >= p_.size() || p_[i + 1] != u'?') {
          ++totalGroups_;
        } else if (i + 3 < p_.size() && p_[i + 2] == u'<' && p_[i + 3] != u'=' && p_[i + 3] != u'!') {
          ++totalGroups_;
          named_ = true;
        }
      }
    }
  }

  bool fail() {
    failed_ = true;
    return false;
  }
  bool more() const { return !failed_ && i_ < p_.size(); }
  bool at(char16_t c) const { return i_ < p_.size() && p_[i_] == c; }

  Node disjunction() {
    std::vector<Node> alternatives;
    alternatives.push_back(alternative());
    while (!failed_ && at(u'|')) {
      ++i_;
      alternatives.push_back(alternative());
    }
    if (alternatives.size() == 1) return std::move(alternatives.front());
    Node n;
    n.kind = Node::Kind::alternation;
    n.children = std::move(alternatives);
    return n;
  }

  Node alternative() {
    Node seq;
    while (more() && !at(u'|') && !at(u')')) term(seq);
    return seq;
  }

  // {n}, {n,} or {n,m} at i_; counts saturate.
  bool bracedQuantifier(std::size_t& end, std::uint32_t& min, std::uint32_t& max) const {
    std::size_t j = i_ + 1;
    auto number = [&](std::uint32_t& value) {
      const std::size_t from = j;
      std::uint64_t v = 0;
      while (j < p_.size() && isDigit(p_[j])) {
        v = std::min<std::uint64_t>(v * 10 + (p_[j] - u'0'), kCountCeiling);
        ++j;
      }
      value = static_cast<std::uint32_t>(v);
      return j > from;
    };
    if (!number(min)) return false;
    max = min;
    if (j < p_.size() && p_[j] == u',') {
      ++j;
      if (!number(max)) max = kUnbounded;
    }
    if (j >= p_.size() || p_[j] != u'}') return false;
    end = j + 1;
    return true;
  }

  void term(Node& seq) {
    const char16_t c = p_[i_];
    Node atom;
    bool quantifiable = true;
    switch (c) {
      case u'^':
      case u'$':
        ++i_;
        atom.kind = Node::Kind::anchor;
        atom.anchor = c == u'^' ? u"^" : u"$";
        quantifiable = false;
        break;
      case u'\\':
        if (i_ + 1 < p_.size() && (p_[i_ + 1] == u'b' || p_[i_ + 1] == u'B')) {
          atom.kind = Node::Kind::anchor;
          atom.anchor = p_[i_ + 1] == u'b' ? u"\\b" : u"\\B";
          i_ += 2;
          quantifiable = false;
        } else {
          ++i_;
          atom = atomEscape();
        }
        break;
      case u'(':
        atom = group();
        quantifiable = atom.group != GroupKind::behind && atom.group != GroupKind::notBehind;
        break;
      case u'.':
        ++i_;
        atom.kind = Node::Kind::dot;
        break;
      case u'[':
        atom = characterClass();
        break;
      case u'*':
      case u'+':
      case u'?':
        fail();
        return;
      case u'{': {
        std::size_t end;
        std::uint32_t min, max;
        if (bracedQuantifier(end, min, max)) {
          fail();
          return;
        }
        atom = character(c);
        ++i_;
        break;
      }
      default:
        atom = character(c);
        ++i_;
        break;
    }
    if (failed_) return;
    quantifier(std::move(atom), quantifiable, seq);
  }

  void quantifier(Node atom, bool quantifiable, Node& seq) {
    std::uint32_t min = 0, max = 0;
    std::size_t end = i_ + 1;
    if (at(u'*')) {
      min = 0, max = kUnbounded;
    } else if (at(u'+')) {
      min = 1, max = kUnbounded;
    } else if (at(u'?')) {
      min = 0, max = 1;
    } else if (!at(u'{') || !bracedQuantifier(end, min, max)) {
      seq.children.push_back(std::move(atom));
      return;
    }
    if (!quantifiable || min > max || min > kMaxLowerRepeatBound) {
      fail();
      return;
    }
    i_ = end;
    Node repeat;
    repeat.kind = Node::Kind::repeat;
    repeat.min = min;
    repeat.max = max >= kCountCeiling ? kUnbounded : max;
    if (at(u'?')) {
      repeat.lazy = true;
      ++i_;
    }
    repeat.children.push_back(std::move(atom));
    seq.children.push_back(std::move(repeat));
  }

  Node character(char16_t c) const {
    Node n;
    n.kind = Node::Kind::character;
    n.ch = c;
    return n;
  }

  Node classEscapeNode(unsigned escape) const {
    Node n;
    n.kind = Node::Kind::set;
    n.set.escapes = escape;
    return n;
  }

  // \0 to \377: up to three octal digits, the first at i_.
  char16_t legacyOctal() {
    const char16_t first = p_[i_++];
    unsigned value = first - u'0';
    if (i_ < p_.size() && isOctal(p_[i_])) {
      value = value * 8 + (p_[i_++] - u'0');
      if (first <= u'3' && i_ < p_.size() && isOctal(p_[i_])) value = value * 8 + (p_[i_++] - u'0');
    }
    return static_cast<char16_t>(value);
  }

  // \x and \u with their digits at i_ (the letter itself); nullopt leaves i_ alone.
  std::optional<char16_t> hexEscape() {
    const std::size_t digits = p_[i_] == u'x' ? 2 : 4;
    if (i_ + digits >= p_.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 1; k <= digits; ++k) {
      const int h = hexValue(p_[i_ + k]);
      if (h < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(h);
    }
    i_ += digits + 1;
    return static_cast<char16_t>(value);
  }

  // The escapes that mean one character both in and out of a class, at i_ (after the
  // backslash). nullopt when the escape is not one of them.
  std::optional<char16_t> characterEscape() {
    const char16_t c = p_[i_];
    switch (c) {
      case u'f': ++i_; return u'\f';
      case u'n': ++i_; return u'\n';
      case u'r': ++i_; return u'\r';
      case u't': ++i_; return u'\t';
      case u'v': ++i_; return u'\v';
      case u'x':
      case u'u': {
        if (std::optional<char16_t> v = hexEscape()) return v;
        ++i_;
        return c;
      }
      default: return std::nullopt;
    }
  }

  unsigned setEscape(char16_t c) const {
    switch (c) {
      case u'd': return kDigit;
      case u'D': return kNotDigit;
      case u'w': return kWord;
      case u'W': return kNotWord;
      case u's': return kSpace;
      case u'S': return kNotSpace;
      default: return 0;
    }
  }

  Node atomEscape() {
    if (i_ >= p_.size()) {
      fail();
      return {};
    }
    const char16_t c = p_[i_];
    if (c >= u'1' && c <= u'9') {
      std::size_t j = i_;
      std::uint64_t value = 0;
      while (j < p_.size() && isDigit(p_[j])) {
        value = std::min<std::uint64_t>(value * 10 + (p_[j] - u'0'), kCountCeiling);
        ++j;
      }
      if (value <= totalGroups_) {
        i_ = j;
        Node n;
        n.kind = Node::Kind::backReference;
        n.number = static_cast<std::uint32_t>(value);
        return n;
      }
      if (c >= u'8') {
        ++i_;
        return character(c);
      }
      return character(legacyOctal());
    }
    if (c == u'0') return character(legacyOctal());
    if (c == u'c') {
      if (i_ + 1 < p_.size() && isAsciiLetter(p_[i_ + 1])) {
        const char16_t control = p_[i_ + 1] % 32;
        i_ += 2;
        return character(control);
      }
      return character(u'\\');  // the "c" is read next, as itself
    }
    if (const unsigned escape = setEscape(c)) {
      ++i_;
      return classEscapeNode(escape);
    }
    if (c == u'k' && named_) {
      ++i_;
      Node n;
      n.kind = Node::Kind::backReference;
      if (!at(u'<')) {
        fail();
        return n;
      }
      ++i_;
      std::optional<std::u16string> name = groupName();
      if (!name) {
        fail();
        return n;
      }
      n.name = std::move(*name);
      return n;
    }
    if (std::optional<char16_t> v = characterEscape()) return character(*v);
    ++i_;
    return character(c);  // identity escape
  }

  // One unit of a group name (an escape or a surrogate pair gives a code point).
  std::optional<char32_t> nameCharacter() {
    if (i_ >= p_.size()) return std::nullopt;
    auto unitAt = [&]() -> std::optional<char32_t> {
      if (p_[i_] != u'\\') return p_[i_++];
      if (i_ + 1 >= p_.size() || p_[i_ + 1] != u'u') return std::nullopt;
      ++i_;
      if (i_ + 1 < p_.size() && p_[i_ + 1] == u'{') {
        std::size_t j = i_ + 2;
        std::uint32_t v = 0;
        while (j < p_.size() && hexValue(p_[j]) >= 0 && v <= 0x10FFFF) v = v * 16 + hexValue(p_[j++]);
        if (j == i_ + 2 || j >= p_.size() || p_[j] != u'}' || v > 0x10FFFF) return std::nullopt;
        i_ = j + 1;
        return v;
      }
      std::optional<char16_t> v = hexEscape();
      if (!v) return std::nullopt;
      return *v;
    };
    std::optional<char32_t> c = unitAt();
    if (c && *c >= 0xD800 && *c <= 0xDBFF && i_ < p_.size()) {
      const std::size_t mark = i_;
      std::optional<char32_t> low = unitAt();
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) return 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
      i_ = mark;
    }
    return c;
  }

  // A group name up to and including ">", as code points written in UTF-16.
  std::optional<std::u16string> groupName() {
    std::u16string name;
    for (bool first = true;; first = false) {
      if (at(u'>')) {
        ++i_;
        if (first) return std::nullopt;
        return name;
      }
      std::optional<char32_t> c = nameCharacter();
      if (!c || !(first ? isGroupNameStart(*c) : isGroupNamePart(*c))) return std::nullopt;
      if (*c >= 0x10000) {
        name += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
        name += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
      } else {
        name += static_cast<char16_t>(*c);
      }
    }
  }

  Node group() {
    Node n;
    n.kind = Node::Kind::group;
    ++i_;
    if (at(u'?')) {
      const char16_t next = i_ + 1 < p_.size() ? p_[i_ + 1] : u'\0';
      const char16_t after = i_ + 2 < p_.size() ? p_[i_ + 2] : u'\0';
      if (next == u':') {
        n.group = GroupKind::plain;
        i_ += 2;
      } else if (next == u'=' || next == u'!') {
        n.group = next == u'=' ? GroupKind::ahead : GroupKind::notAhead;
        i_ += 2;
      } else if (next == u'<' && (after == u'=' || after == u'!')) {
        n.group = after == u'=' ? GroupKind::behind : GroupKind::notBehind;
        i_ += 3;
      } else if (next == u'<') {
        i_ += 2;
        std::optional<std::u16string> name = groupName();
        if (!name || std::find(names_.begin(), names_.end(), *name) != names_.end()) {
          fail();
          return n;
        }
        n.group = GroupKind::capture;
        n.number = ++groups_;
        names_.resize(groups_);
        names_.back() = std::move(*name);
      } else {
        fail();
        return n;
      }
    } else {
      n.group = GroupKind::capture;
      n.number = ++groups_;
    }
    if (++depth_ > kMaxGroupNesting) {
      fail();
      return n;
    }
    n.children.push_back(disjunction());
    --depth_;
    if (failed_ || !at(u')')) {
      fail();
      return n;
    }
    ++i_;
    return n;
  }

  // One member of a class at i_: a unit, or a class escape (returned in `escape`).
  char16_t classAtom(unsigned& escape) {
    escape = 0;
    if (p_[i_] != u'\\') return p_[i_++];
    ++i_;
    if (i_ >= p_.size()) {
      fail();
      return 0;
    }
    const char16_t c = p_[i_];
    if (c == u'b') {
      ++i_;
      return u'\b';
    }
    if (c == u'c') {
      if (i_ + 1 < p_.size() && (isAsciiLetter(p_[i_ + 1]) || isDigit(p_[i_ + 1]) || p_[i_ + 1] == u'_')) {
        const char16_t control = p_[i_ + 1] % 32;
        i_ += 2;
        return control;
      }
      return u'\\';  // the "c" is the next member
    }
    if ((escape = setEscape(c)) != 0) {
      ++i_;
      return 0;
    }
    if (isOctal(c)) return legacyOctal();
    if (c == u'k' && named_) {
      fail();
      return 0;
    }
    if (std::optional<char16_t> v = characterEscape()) return *v;
    ++i_;
    return c;  // identity escape, \8 and \9 included
  }

  Node characterClass() {
    Node n;
    n.kind = Node::Kind::set;
    ++i_;
    if (at(u'^')) {
      n.set.negated = true;
      ++i_;
    }
    for (;;) {
      if (!more()) {
        fail();
        return n;
      }
      if (at(u']')) {
        ++i_;
        return n;
      }
      unsigned escapeA = 0;
      const char16_t a = classAtom(escapeA);
      if (failed_) return n;
      if (at(u'-') && i_ + 1 < p_.size() && p_[i_ + 1] != u']') {
        ++i_;
        unsigned escapeB = 0;
        const char16_t b = classAtom(escapeB);
        if (failed_) return n;
        if (escapeA || escapeB) {
          // Web-compatible grammar: a class escape at either end makes the "-" a member.
          for (auto [ch, esc] : {std::pair{a, escapeA}, std::pair{b, escapeB}}) {
            if (esc) {
              n.set.escapes |= esc;
            } else {
              n.set.add(ch);
            }
          }
          n.set.add(u'-');
        } else if (a > b) {
          fail();
          return n;
        } else {
          n.set.ranges.emplace_back(a, b);
        }
      } else if (escapeA) {
        n.set.escapes |= escapeA;
      } else {
        n.set.add(a);
      }
    }
  }

  bool resolveNames(Node& n) {
    if (n.kind == Node::Kind::backReference && !n.name.empty()) {
      const auto it = std::find(names_.begin(), names_.end(), n.name);
      if (it == names_.end()) return false;
      n.number = static_cast<std::uint32_t>(it - names_.begin()) + 1;
    }
    for (Node& child : n.children) {
      if (!resolveNames(child)) return false;
    }
    return true;
  }

  static bool hasCaptures(const Node& n) {
    if (n.kind == Node::Kind::group && n.group == GroupKind::capture) return true;
    return std::any_of(n.children.begin(), n.children.end(), hasCaptures);
  }

  // ---- Writing PCRE2 syntax ----

  static void code(char16_t c, std::u16string& out) {
    if ((c >= u'0' && c <= u'9') || isAsciiLetter(c)) {
      out += c;
      return;
    }
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out += u"\\x{";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (c >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    out += u'}';
  }

  static void number(std::uint32_t value, std::u16string& out) {
    const std::string digits = std::to_string(value);
    out.append(digits.begin(), digits.end());
  }

  using Ranges = std::vector<std::pair<char16_t, char16_t>>;

  static void mergeRanges(Ranges& r) {
    std::sort(r.begin(), r.end());
    Ranges m;
    for (const auto& range : r) {
      if (!m.empty() && static_cast<unsigned>(range.first) <= static_cast<unsigned>(m.back().second) + 1) {
        m.back().second = std::max(m.back().second, range.second);
      } else {
        m.push_back(range);
      }
    }
    r = std::move(m);
  }

  // Ranges sorted and merged; ignoring case, closed under the case classes (ASCII letters
  // included, although PCRE2 would fold them itself).
  Ranges normalised(const CharSet& set) const {
    Ranges r = set.ranges;
    mergeRanges(r);
    // ASCII letters only have ASCII partners, and PCRE2 folds those itself.
    if (ignoreCase_ && !r.empty() && r.back().second >= 0x80) {
      const std::span<const CasedUnit> cased = casedUnits();
      std::vector<bool> taken(caseClassCount());
      Ranges added;
      for (const auto& [first, last] : r) {
        for (auto it = std::lower_bound(cased.begin(), cased.end(), CasedUnit{first, 0});
             it != cased.end() && it->unit <= last; ++it) {
          if (taken[it->caseClass]) continue;
          taken[it->caseClass] = true;
          for (char16_t m : caseClassAt(it->caseClass)) added.emplace_back(m, m);
        }
      }
      if (!added.empty()) {
        r.insert(r.end(), added.begin(), added.end());
        mergeRanges(r);
      }
    }
    return r;
  }

  void emitSet(const CharSet& set, std::u16string& out) const {
    const Ranges r = normalised(set);
    if (r.empty() && set.escapes == 0) {
      out += set.negated ? u"[\\x{0}-\\x{ffff}]" : u"(?:(?!))";
      return;
    }
    if (!set.negated && set.escapes == 0 && r.size() == 1 && r[0].first == r[0].second) {
      code(r[0].first, out);
      return;
    }
    out += set.negated ? u"[^" : u"[";
    static constexpr std::pair<unsigned, const char16_t*> kEscapes[] = {
        {kDigit, u"\\d"}, {kNotDigit, u"\\D"}, {kWord, u"\\w"},
        {kNotWord, u"\\W"}, {kSpace, u"\\s"}, {kNotSpace, u"\\S"}};
    for (const auto& [bit, text] : kEscapes) {
      if (set.escapes & bit) out += text;
    }
    for (const auto& [first, last] : r) {
      code(first, out);
      if (last != first) {
        out += u'-';
        code(last, out);
      }
    }
    out += u']';
  }

  static void quantity(std::uint32_t min, std::uint32_t max, bool lazy, std::u16string& out) {
    if (min == 0 && max == kUnbounded) {
      out += u'*';
    } else if (min == 1 && max == kUnbounded) {
      out += u'+';
    } else if (min == 0 && max == 1) {
      out += u'?';
    } else {
      out += u'{';
      number(min, out);
      if (max != min) {
        out += u',';
        if (max != kUnbounded) number(max, out);
      }
      out += u'}';
    }
    if (lazy) out += u'?';
  }

  // ---- What an item matches, for the work accounting and for lookbehinds ----

  static Ranges complement(const Ranges& r) {
    Ranges c;
    unsigned next = 0;
    for (const auto& [first, last] : r) {
      if (first > next) c.emplace_back(static_cast<char16_t>(next), static_cast<char16_t>(first - 1));
      next = static_cast<unsigned>(last) + 1;
    }
    if (next <= 0xFFFF) c.emplace_back(static_cast<char16_t>(next), u'\xFFFF');
    return c;
  }

  static bool overlap(const Ranges& a, const Ranges& b) {
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
      if (a[i].second < b[j].first) {
        ++i;
      } else if (b[j].second < a[i].first) {
        ++j;
      } else {
        return true;
      }
    }
    return false;
  }

  // The units a one-unit item matches as PCRE2 runs it (ASCII letters in both cases when
  // ignoring case; \d, \w and \s are ASCII only); nullopt for any other item.
  std::optional<Ranges> unitsOf(const Node& n) const {
    Ranges r;
    switch (n.kind) {
      case Node::Kind::character:
        r.emplace_back(n.ch, n.ch);
        if (ignoreCase_) {
          for (char16_t v : caseClassOf(n.ch)) r.emplace_back(v, v);
        }
        break;
      case Node::Kind::dot: return Ranges{{u'\0', u'\x09'}, {u'\x0B', u'\xFFFF'}};
      case Node::Kind::set: {
        r = normalised(n.set);
        static const Ranges kDigits = {{u'0', u'9'}};
        static const Ranges kWords = {{u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}};
        static const Ranges kSpaces = {{u'\x09', u'\x0D'}, {u' ', u' '}};
        const std::pair<unsigned, const Ranges*> escapes[] = {
            {kDigit, &kDigits}, {kWord, &kWords}, {kSpace, &kSpaces}};
        for (const auto& [bit, ranges] : escapes) {
          if (n.set.escapes & bit) r.insert(r.end(), ranges->begin(), ranges->end());
          if (n.set.escapes & (bit << 1)) {
            const Ranges other = complement(*ranges);
            r.insert(r.end(), other.begin(), other.end());
          }
        }
        break;
      }
      case Node::Kind::group:
        if ((n.group == GroupKind::capture || n.group == GroupKind::plain) &&
            n.children.front().kind == Node::Kind::sequence && n.children.front().children.size() == 1) {
          return unitsOf(n.children.front().children.front());
        }
        return std::nullopt;
      default: return std::nullopt;
    }
    if (ignoreCase_) {
      for (std::size_t k = 0, size = r.size(); k < size; ++k) {
        for (unsigned c = std::max<unsigned>(r[k].first, u'A'); c <= std::min<unsigned>(r[k].second, u'z'); ++c) {
          const auto partner = static_cast<char16_t>(c ^ 0x20);
          if (isAsciiLetter(partner)) r.emplace_back(partner, partner);
        }
      }
    }
    mergeRanges(r);
    if (n.kind == Node::Kind::set && n.set.negated) r = complement(r);
    return r;
  }

  // Some of the units that an item can begin with; nullopt when that is not plain.
  std::optional<Ranges> leadingUnits(const Node* n) const {
    if (n == nullptr) return std::nullopt;
    if (std::optional<Ranges> units = unitsOf(*n)) return units;
    switch (n->kind) {
      case Node::Kind::repeat:
        return n->max > 0 ? leadingUnits(&n->children.front()) : std::nullopt;
      case Node::Kind::sequence:
        return n->children.empty() ? std::nullopt : leadingUnits(&n->children.front());
      case Node::Kind::group:
        if (n->group != GroupKind::capture && n->group != GroupKind::plain) return std::nullopt;
        return leadingUnits(&n->children.front());
      case Node::Kind::alternation: {
        Ranges all;
        for (const Node& alternative : n->children) {
          std::optional<Ranges> units = leadingUnits(&alternative);
          if (!units) return std::nullopt;
          all.insert(all.end(), units->begin(), units->end());
        }
        mergeRanges(all);
        return all;
      }
      default: return std::nullopt;
    }
  }

  // True when nothing can match the item.
  bool neverMatches(const Node& n) const {
    switch (n.kind) {
      case Node::Kind::set: return unitsOf(n)->empty();
      case Node::Kind::sequence:
        return std::any_of(n.children.begin(), n.children.end(), [&](const Node& c) { return neverMatches(c); });
      case Node::Kind::alternation:
        return std::all_of(n.children.begin(), n.children.end(), [&](const Node& c) { return neverMatches(c); });
      case Node::Kind::group:
        return n.group != GroupKind::notAhead && n.group != GroupKind::notBehind &&
               neverMatches(n.children.front());
      case Node::Kind::repeat: return n.min > 0 && n.max > 0 && neverMatches(n.children.front());
      default: return false;
    }
  }

  // A repeat written as an item of no length that never runs (its groups stay unset).
  bool zeroLength(const Node& repeat) const {
    const Node& atom = repeat.children.front();
    const bool lookahead =
        atom.kind == Node::Kind::group && (atom.group == GroupKind::ahead || atom.group == GroupKind::notAhead);
    return repeat.max == 0 || (repeat.min == 0 && (lookahead || neverMatches(atom)));
  }

  // The length of every text the item matches, as it is written inside a lookbehind;
  // nullopt when it varies. Alternatives that never match take no part.
  std::optional<std::uint64_t> fixedLength(const Node& n) const {
    switch (n.kind) {
      case Node::Kind::character:
      case Node::Kind::set:
      case Node::Kind::dot: return 1;
      case Node::Kind::anchor: return 0;
      case Node::Kind::backReference: return std::nullopt;
      case Node::Kind::sequence: {
        std::uint64_t total = 0;
        for (const Node& child : n.children) {
          const std::optional<std::uint64_t> length = fixedLength(child);
          if (!length) return std::nullopt;
          total = std::min<std::uint64_t>(total + *length, kCountCeiling);
        }
        return total;
      }
      case Node::Kind::alternation: {
        std::optional<std::uint64_t> common;
        for (const Node& alternative : n.children) {
          if (neverMatches(alternative)) continue;
          const std::optional<std::uint64_t> length = fixedLength(alternative);
          if (!length || (common && *common != *length)) return std::nullopt;
          common = length;
        }
        return common.value_or(0);
      }
      case Node::Kind::group:
        if (n.group != GroupKind::capture && n.group != GroupKind::plain) return 0;
        return fixedLength(n.children.front());
      case Node::Kind::repeat: {
        if (zeroLength(n)) return 0;
        const std::optional<std::uint64_t> length = fixedLength(n.children.front());
        if (n.min != n.max || !length) return std::nullopt;
        return std::min<std::uint64_t>(*length * n.min, kCountCeiling);
      }
    }
    return std::nullopt;
  }

  // ---- Writing PCRE2 syntax ----

  // Copies of the item that never run, inside an assertion that always holds: a place for
  // its groups (unset) that takes no length.
  void emitNeverRun(const Node& n, bool captures, std::u16string& out) {
    out += u"(?!(?!)";
    const int behind = std::exchange(behind_, 0);  // a lookahead needs no fixed length
    ++assertions_;
    emit(n, captures, out, nullptr);
    --assertions_;
    behind_ = behind;
    out += u')';
  }

  // `captures` false writes capturing groups as plain ones (copies of a repeated atom).
  // `next` is the item that follows in the pattern, when known: &kEndOfPattern after the
  // last one, null when it is not plain (after the atom of a repeat comes the atom again
  // or what follows the repeat).
  void emit(const Node& n, bool captures, std::u16string& out, const Node* next) {
    if (out.size() > kMaxTranslatedUnits) {
      tooLarge_ = true;
      return;
    }
    switch (n.kind) {
      case Node::Kind::sequence:
        for (std::size_t k = 0; k < n.children.size(); ++k) {
          emit(n.children[k], captures, out, k + 1 < n.children.size() ? &n.children[k + 1] : next);
        }
        return;
      case Node::Kind::alternation: {
        // Inside a lookbehind PCRE2 wants one length from a group's alternatives; one that
        // never matches takes the length of the others.
        std::optional<std::uint64_t> length;
        if (behind_ > 0) length = fixedLength(n);
        for (std::size_t k = 0; k < n.children.size(); ++k) {
          if (k > 0) out += u'|';
          if (length && neverMatches(n.children[k])) {
            if (captures && hasCaptures(n.children[k])) emitNeverRun(n.children[k], captures, out);
            if (*length == 0) {
              out += u"(?!)";
            } else {
              out += kNoUnit;
              const auto units = static_cast<std::uint32_t>(*length);
              if (units > 1) quantity(units, units, false, out);
            }
          } else {
            emit(n.children[k], captures, out, next);
          }
        }
        return;
      }
      case Node::Kind::character: {
        const std::span<const char16_t> variants = ignoreCase_ ? caseClassOf(n.ch) : std::span<const char16_t>();
        if (variants.size() > 1 && n.ch >= 0x80) {
          CharSet set;
          for (char16_t v : variants) set.add(v);
          emitSet(set, out);
        } else {
          code(n.ch, out);
        }
        return;
      }
      case Node::Kind::set:
        // A class that matches nothing still takes one unit inside a lookbehind.
        if (behind_ > 0 && neverMatches(n)) {
          out += kNoUnit;
        } else {
          emitSet(n.set, out);
        }
        return;
      case Node::Kind::dot: out += u'.'; return;
      case Node::Kind::anchor: out += n.anchor; return;
      case Node::Kind::backReference:
        out += u"(?:(?C{";
        number(n.number, out);
        out += u"})\\g{";
        number(n.number, out);
        out += u"})";
        return;
      case Node::Kind::group: {
        static constexpr const char16_t* kOpen[] = {u"(", u"(?:", u"(?=", u"(?!", u"(?<=", u"(?<!"};
        out += n.group == GroupKind::capture && !captures ? u"(?:" : kOpen[static_cast<int>(n.group)];
        const bool assertion = n.group != GroupKind::capture && n.group != GroupKind::plain;
        const bool behind = n.group == GroupKind::behind || n.group == GroupKind::notBehind;
        assertions_ += assertion;
        behind_ += behind;
        emit(n.children.front(), captures, out, assertion ? nullptr : next);
        assertions_ -= assertion;
        behind_ -= behind;
        out += u')';
        return;
      }
      case Node::Kind::repeat: emitRepeat(n, captures, out, next); return;
    }
  }

  void emitRepeat(const Node& n, bool captures, std::u16string& out, const Node* next) {
    const Node& atom = n.children.front();
    if (behind_ > 0 && zeroLength(n)) {
      // Inside a lookbehind, where a group repeated "?" has no fixed length.
      emitNeverRun(atom, captures, out);
      return;
    }
    if (atom.kind == Node::Kind::group && (atom.group == GroupKind::ahead || atom.group == GroupKind::notAhead)) {
      // A repeated lookahead: a round that matches nothing beyond the minimum fails, so it
      // runs once when required and never otherwise (its groups then stay unset).
      if (n.min == 0) out += u"(?:(?!)";
      emit(atom, captures, out, nullptr);
      if (n.min == 0) out += u")?";
      return;
    }
    if (n.max == 0) {
      // Written as a group that never runs: PCRE2 10.42 takes start-of-match hints from
      // inside a group repeated {0} (a first character, an anchor) as if it ran.
      out += u"(?:(?!)";
      emit(atom, captures, out, nullptr);
      out += u")?";
      return;
    }
    // Work accounting. PCRE2 counts no steps for the units that a repeat of one unit takes
    // going forward, only for those it gives back, so a run that is never given back must
    // be charged: its fixed part when it starts (callout "'n'"), and whatever it took
    // when it ends (callouts 2 and 3). A run is given back unit by unit, counted, unless
    // PCRE2 makes the repeat possessive (when what follows can never start with what it
    // repeats) or an assertion around it succeeds; a run that ends the pattern is part of
    // the match, which the scan does not read again. The callouts are left out where none
    // of these can happen, as in ".+?c", where callout 3 would run at every unit.
    std::optional<Ranges> units = unitsOf(atom);
    bool charged = false;
    if (units && n.max > kSmallRepeat) {
      if (n.min > kSmallRepeat) {
        out += u"(?C'";
        number(n.min, out);
        out += u"')";
      }
      if (assertions_ > 0) {
        charged = true;
      } else if (next != &kEndOfPattern) {
        const std::optional<Ranges> following = leadingUnits(next);
        charged = !following || !overlap(*units, *following);
      }
      if (charged) out += u"(?C2)";
    }
    emitQuantified(n, captures, out);
    if (charged) out += u"(?C3)";
  }

  void emitQuantified(const Node& n, bool captures, std::u16string& out) {
    const Node& atom = n.children.front();
    const std::uint32_t max = n.max > kPcreMaxRepeat ? kUnbounded : n.max;
    if (n.min <= kPcreMaxRepeat) {
      emit(atom, captures, out, nullptr);
      quantity(n.min, max, n.lazy, out);
      return;
    }
    // Above PCRE2's largest count: plain copies make up the required rounds, the last
    // round is the atom itself so that its groups are those of the last round.
    const bool groups = captures && hasCaptures(atom);
    const std::uint32_t copies = groups ? n.min - 1 : n.min;
    std::u16string plain;
    emit(atom, false, plain, nullptr);
    // Nested large repeats copy their atoms again at every level.
    copied_ += 2 * plain.size();
    if (copied_ > kMaxTranslatedUnits) {
      tooLarge_ = true;
      return;
    }
    if (copies / kPcreMaxRepeat > 0) {
      out += u"(?:";
      out += plain;
      out += u"{65535})";
      if (copies / kPcreMaxRepeat > 1) quantity(copies / kPcreMaxRepeat, copies / kPcreMaxRepeat, false, out);
    }
    if (copies % kPcreMaxRepeat > 0) {
      out += plain;
      quantity(copies % kPcreMaxRepeat, copies % kPcreMaxRepeat, false, out);
    }
    emit(atom, captures, out, nullptr);
    quantity(groups ? 1 : 0, kUnbounded, n.lazy, out);
  }

  std::u16string_view p_;
  bool ignoreCase_;
  std::size_t i_ = 0;
  bool failed_ = false;
  bool named_ = false;
  std::uint32_t totalGroups_ = 0;
  std::uint32_t groups_ = 0;
  int depth_ = 0;
  std::vector<std::u16string> names_;  // by group number - 1; empty for unnamed groups

  // The writing pass.
  int assertions_ = 0;     // lookarounds around the item being written
  int behind_ = 0;         // lookbehinds among them
  std::size_t copied_ = 0;  // units copied for repeats above PCRE2's largest count
  bool tooLarge_ = false;
};

}  // namespace

std::optional<TranslatedPattern> translatePattern(std::u16string_view pattern, bool ignoreCase) {
  if (pattern.size() > kMaxPatternUnits) return std::nullopt;
  return Parser(pattern, ignoreCase).run();
}

}  // namespace regexp_detail
