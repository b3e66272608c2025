// Reading JSON text (ECMA-404) into the document tree, in one pass and without
// recursion. Two readings follow ECMAScript's JSON.parse rather than a strict reader's
// refusals: a number beyond the largest double is an infinity (below the smallest, a
// zero), and a \u escape of a lone surrogate is kept.
//
// The text is UTF-8, or GBK as the document's texts come in. GBK is read as the code page
// reads it (a byte of 0x80 or above takes the byte after it, whatever that is), without
// converting the text first: outside strings such a character is never JSON; a string
// whose characters are all codes of the table keeps its GBK bytes (Form::gbk), any other
// is converted to UTF-8 as it is read.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/gbk_tables.h"
#include "script/detail/json_gbk.h"
#include "script/detail/json_hash.h"
#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

namespace {

static_assert(std::endian::native == std::endian::little, "the string scan reads words little-endian");

// Repeated names are looked for in order up to here: most records have fewer members, and
// comparing a few names costs less than hashing them.
constexpr std::size_t kLinearUpTo = 16;

inline bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes a string may not hold as they are: the quote, the backslash, controls.
constexpr auto kStringStop = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

enum class Input { utf8, gbk };

// The first byte at or after `p` that ends a plain run of a string, or `end`: a quote, a
// backslash, a control character, and in GBK a byte of 0x80 or above, which begins a
// two-byte character.
template <Input kInput>
inline const char* scanString(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    std::uint64_t found = zeroBytes(word ^ (kEachByte * '"')) | zeroBytes(word ^ (kEachByte * '\\')) |
                          bytesBelow(word, 0x20);
    if constexpr (kInput == Input::gbk) found |= word & kHighBits;
    if (found) return p + (std::countr_zero(found) >> 3);
    p += 8;
  }
  while (p < end && !kStringStop[static_cast<unsigned char>(*p)] &&
         (kInput == Input::utf8 || static_cast<unsigned char>(*p) < 0x80)) {
    ++p;
  }
  return p;
}

// GBK: the character at `p` (a byte of 0x80 or above) appended as UTF-8; gives the bytes
// it took. A pair that is no code, or a lone byte at the end (the text's, or before a zero
// byte, which ends the text), is U+FFFD, as the code page converts it.
inline std::size_t appendGbkCharacter(const char* p, const char* end, std::string& out) {
  if (end - p < 2 || p[1] == '\0') {
    appendUtf8(0xFFFD, out);
    return 1;
  }
  auto lead = static_cast<unsigned char>(p[0]);
  auto trail = static_cast<unsigned char>(p[1]);
  appendUtf8(codepage_detail::kGbkDecode[(lead - 0x80) << 8 | trail], out);
  return 2;
}

// Whether a number token that no double holds lies beyond the largest (else below the
// smallest): by the decimal exponent of its first significant digit.
bool overflows(std::string_view token) {
  std::size_t i = token[0] == '-' ? 1 : 0;
  long long magnitude = 0;
  bool significant = false;
  for (; i < token.size() && isDigit(token[i]); ++i) {
    significant = significant || token[i] != '0';
    if (significant) ++magnitude;
  }
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && isDigit(token[i]); ++i) {
      if (significant) continue;
      if (token[i] != '0') {
        significant = true;
      } else {
        --magnitude;
      }
    }
  }
  long long exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    bool minus = token[i] == '-';
    if (token[i] == '-' || token[i] == '+') ++i;
    for (; i < token.size(); ++i) exponent = std::min(exponent * 10 + (token[i] - '0'), 1LL << 40);
    if (minus) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

template <Input kInput>
class Reader {
 public:
  Reader(std::string_view text, Arena& arena)
      : p_(text.data()), end_(text.data() + text.size()), arena_(arena) {}

  // A zero byte ends the text: nowhere else in JSON may it stand, so the reader meets it
  // only where the end would be, and the text need not be cut first.
  ReadOutcome read(Value& out) {
    skipSpace();
    if (p_ == end_ || *p_ == '\0') return ReadOutcome::empty;
    if (readDocument(out)) return ReadOutcome::value;
    unwind();
    return ReadOutcome::notJson;
  }

  // Where reading stopped: after a value, the end of the text or its first zero byte.
  std::size_t bytesRead(std::string_view text) const { return static_cast<std::size_t>(p_ - text.data()); }

 private:
  struct Frame {
    std::uint32_t start;    // first element or member of this container on its stack
    std::uint32_t pending;  // the member whose value comes next, from `start`
    std::int32_t table;     // its table of names, or -1
    bool object;
  };

  // Open addressing over member positions (from the frame's start) + 1.
  struct NameTable {
    std::vector<std::uint32_t> slots;
    std::size_t count = 0;
  };

  bool readDocument(Value& out) {
    Value value;
    for (;;) {
      // A value starts here, spaces skipped.
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        skipSpace();
        bool object = c == '{';
        if (p_ < end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          value = makeValue(object ? Kind::object : Kind::array);
          value.object = nullptr;
        } else {
          auto start = static_cast<std::uint32_t>(object ? members_.size() : values_.size());
          frames_.push_back({start, 0, -1, object});
          if (object && !readKey()) return false;
          continue;
        }
      } else if (!readScalar(value)) {
        return false;
      }

      // A value is complete: place it, then close every container that ends after it.
      for (;;) {
        if (frames_.empty()) {
          skipSpace();
          if (p_ != end_ && *p_ != '\0') {
            release(arena_, value);
            return false;
          }
          out = value;
          return true;
        }
        Frame& frame = frames_.back();
        if (frame.object) {
          assign(arena_, members_[frame.start + frame.pending].value, value);
        } else {
          values_.push_back(value);
        }
        skipSpace();
        if (p_ == end_) return false;
        c = *p_++;
        if (c == ',') {
          skipSpace();
          if (frame.object && !readKey()) return false;
          break;
        }
        if (c != (frame.object ? '}' : ']')) return false;
        value = close();
      }
    }
  }

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  bool readScalar(Value& value) {
    switch (*p_) {
      case '"': {
        std::string_view text;
        Form form = Form::utf8;
        // A GBK text within the limit may still convert to a longer UTF-8 one.
        if (!readString(text, &form) || text.size() > kMaxSize) return false;
        value = makeString(arena_, text, form);
        return true;
      }
      case 't': return readWord("true", makeBool(true), value);
      case 'f': return readWord("false", makeBool(false), value);
      case 'n': return readWord("null", makeValue(Kind::null), value);
      default: return readNumber(value);
    }
  }

  bool readWord(std::string_view word, Value meaning, Value& value) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    value = meaning;
    return true;
  }

  bool readNumber(Value& value) {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    // The digits while they fit (19 always do), for the fast path below.
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool whole = true;
    auto take = [&](char c) {
      if (digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        ++digits;
        return true;
      }
      whole = false;
      return false;
    };
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && isDigit(*p_)) take(*p_++);
    }
    if (p_ < end_ && *p_ == '.') {
      if (++p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) fraction += take(*p_++);
    }
    long long exponent = 0;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      bool minus = false;
      if (++p_ < end_ && (*p_ == '+' || *p_ == '-')) minus = *p_++ == '-';
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) exponent = std::min(exponent * 10 + (*p_++ - '0'), 1LL << 40);
      if (minus) exponent = -exponent;
    }
    // Both the digits and the power of ten are exact doubles, so one multiplication or
    // division rounds correctly (Clinger's fast path).
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    long long scale = exponent - fraction;
    if (whole && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      double number = static_cast<double>(mantissa);
      number = scale < 0 ? number / kPowers[-scale] : number * kPowers[scale];
      value = makeNumber(negative ? -number : number);
      return true;
    }
    double number = 0;
    auto result = std::from_chars(start, p_, number, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
      number = overflows({start, static_cast<std::size_t>(p_ - start)})
                   ? std::numeric_limits<double>::infinity()
                   : 0.0;
      if (negative) number = -number;
    } else if (result.ec != std::errc() || result.ptr != p_) {
      return false;  // cannot happen: the token was checked above
    }
    value = makeNumber(number);
    return true;
  }

  // A string token at `p_` (its opening quote): its text, in the input when it holds no
  // escape, else decoded into scratch_. With `form` (a value, not a name), GBK input
  // gives the string's own bytes where every character is ASCII or a code of the table
  // and no escape stands for a character beyond ASCII; everything else comes out UTF-8.
  bool readString(std::string_view& text, Form* form = nullptr) {
    const char* start = ++p_;
    bool high = false;  // GBK: two-byte characters met, all of them codes
    for (;;) {
      p_ = scanString<kInput>(p_, end_);
      if (p_ == end_) return false;
      if (*p_ == '"') {
        text = {start, static_cast<std::size_t>(p_ - start)};
        ++p_;
        if (high) *form = Form::gbk;
        return true;
      }
      if (kInput == Input::utf8 || static_cast<unsigned char>(*p_) < 0x80) break;
      const char* codes = gbkCodesEnd(p_, end_);
      if (!form || codes == p_ || (codes < end_ && static_cast<unsigned char>(*codes) >= 0x80)) {
        return readConverted(start, text);
      }
      high = true;
      p_ = codes;
    }
    // An escape, or a control character.
    scratch_.assign(start, p_);
    for (;;) {
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '"') break;
      if (kInput == Input::gbk && static_cast<unsigned char>(c) >= 0x80) {
        const char* codes = gbkCodesEnd(p_, end_);
        if (!form || codes == p_ || (codes < end_ && static_cast<unsigned char>(*codes) >= 0x80)) {
          return readConverted(start, text);
        }
        high = true;
        scratch_.append(p_, codes);
        p_ = codes;
      } else {
        if (c != '\\') return false;  // a control character
        std::size_t before = scratch_.size();
        if (!readEscape()) return false;
        // An escape of a character beyond ASCII has no place among GBK bytes.
        if (kInput == Input::gbk && static_cast<unsigned char>(scratch_[before]) >= 0x80) {
          return readConverted(start, text);
        }
      }
      const char* run = p_;
      p_ = scanString<kInput>(p_, end_);
      scratch_.append(run, p_);
    }
    ++p_;
    text = scratch_;
    if (high) *form = Form::gbk;
    return true;
  }

  // GBK input: the string that begins at `start` (after its quote) read again, every
  // character converted to UTF-8.
  bool readConverted(const char* start, std::string_view& text) {
    p_ = start;
    scratch_.clear();
    for (;;) {
      const char* run = p_;
      p_ = scanString<kInput>(p_, end_);
      scratch_.append(run, p_);
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '"') break;
      if (static_cast<unsigned char>(c) >= 0x80) {
        p_ += appendGbkCharacter(p_, end_, scratch_);
      } else if (c != '\\' || !readEscape()) {
        return false;  // a control character, or a broken escape
      }
    }
    ++p_;
    text = scratch_;
    return true;
  }

  bool readEscape() {
    if (end_ - p_ < 2) return false;
    char escape = p_[1];
    p_ += 2;
    switch (escape) {
      case '"': scratch_ += '"'; return true;
      case '\\': scratch_ += '\\'; return true;
      case '/': scratch_ += '/'; return true;
      case 'b': scratch_ += '\b'; return true;
      case 'f': scratch_ += '\f'; return true;
      case 'n': scratch_ += '\n'; return true;
      case 'r': scratch_ += '\r'; return true;
      case 't': scratch_ += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    int unit = readHex4();
    if (unit < 0) return false;
    if (unit >= 0xD800 && unit < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
      const char* save = p_;
      p_ += 2;
      int low = readHex4();
      if (low >= 0xDC00 && low < 0xE000) {
        appendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00), scratch_);
        return true;
      }
      p_ = save;  // not its pair: the next escape stands on its own
    }
    appendUtf8(static_cast<char32_t>(unit), scratch_);  // a lone surrogate is kept as it is
    return true;
  }

  int readHex4() {
    if (end_ - p_ < 4) return -1;
    int unit = 0;
    for (int k = 0; k < 4; ++k) {
      int digit = hexValue(p_[k]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    p_ += 4;
    return unit;
  }

  // A member name, spaces and the colon. A name seen before in this object takes the
  // later value in the earlier place.
  bool readKey() {
    if (p_ == end_ || *p_ != '"') return false;
    std::string_view name;
    if (!readString(name) || name.size() > kMaxSize) return false;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skipSpace();

    Frame& frame = frames_.back();
    std::size_t count = members_.size() - frame.start;
    std::size_t position = count;
    if (frame.table < 0) {
      for (std::size_t i = 0; i < count; ++i) {
        if (members_[frame.start + i].nameView() == name) {
          position = i;
          break;
        }
      }
    } else {
      position = findInTable(tables_[frame.table], frame.start, name);
    }
    frame.pending = static_cast<std::uint32_t>(position);
    if (position < count) return true;

    members_.push_back({internName(name), makeValue(Kind::noValue)});
    if (frame.table >= 0) {
      addToTable(tables_[frame.table], frame.start, position);
    } else if (count + 1 > kLinearUpTo) {
      frame.table = static_cast<std::int32_t>(tablesInUse_++);
      if (tables_.size() < tablesInUse_) tables_.emplace_back();
      NameTable& table = tables_[frame.table];
      table.slots.assign(64, 0);
      table.count = 0;
      for (std::size_t i = 0; i <= count; ++i) addToTable(table, frame.start, i);
    }
    return true;
  }

  std::size_t findInTable(const NameTable& table, std::size_t start, std::string_view name) const {
    std::size_t mask = table.slots.size() - 1;
    for (std::size_t i = hashName(name) & mask;; i = (i + 1) & mask) {
      std::uint32_t slot = table.slots[i];
      if (slot == 0) return members_.size() - start;
      if (members_[start + slot - 1].nameView() == name) return slot - 1;
    }
  }

  void addToTable(NameTable& table, std::size_t start, std::size_t position) {
    if ((table.count + 1) * 2 > table.slots.size()) {
      table.slots.assign(table.slots.size() * 2, 0);
      table.count = 0;
      for (std::size_t i = 0; i < position; ++i) addToTable(table, start, i);
    }
    std::size_t mask = table.slots.size() - 1;
    std::size_t i = hashName(members_[start + position].nameView()) & mask;
    while (table.slots[i] != 0) i = (i + 1) & mask;
    table.slots[i] = static_cast<std::uint32_t>(position + 1);
    ++table.count;
  }

  // Ends the innermost container: its elements or members move into one block of
  // exactly their number.
  Value close() {
    Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.table >= 0) --tablesInUse_;
    if (frame.object) {
      std::size_t count = members_.size() - frame.start;
      auto* block = static_cast<ObjectBlock*>(arena_.allocate(sizeof(ObjectBlock) + count * sizeof(Member)));
      block->capacity = static_cast<std::uint32_t>(count);
      block->indexSize = 0;
      block->index = nullptr;
      std::memcpy(block->members(), members_.data() + frame.start, count * sizeof(Member));
      members_.resize(frame.start);
      Value value = makeValue(Kind::object);
      value.object = block;
      value.size = static_cast<std::uint32_t>(count);
      return value;
    }
    std::size_t count = values_.size() - frame.start;
    auto* block = static_cast<ArrayBlock*>(arena_.allocate(sizeof(ArrayBlock) + count * sizeof(Value)));
    block->capacity = static_cast<std::uint32_t>(count);
    block->gaps = 0;
    std::memcpy(block->elements(), values_.data() + frame.start, count * sizeof(Value));
    values_.resize(frame.start);
    Value value = makeValue(Kind::array);
    value.array = block;
    value.size = static_cast<std::uint32_t>(count);
    return value;
  }

  // The name block for a new member: a share of the block of the same name met last in
  // this text, when a small table of recent names still holds it, else a new one. The
  // table keeps one name a slot and compares whole names, so a text crafted to collide
  // costs a new block a member, as without the table, and never a longer search.
  const char* internName(std::string_view name) {
    std::uint64_t key = name.size();
    if (!name.empty()) {
      auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(name[at])}; };
      key |= byte(0) << 32 | byte(name.size() / 2) << 40 | byte(name.size() - 1) << 48;
    }
    const char*& recent = recentNames_[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kRecentNameBits)];
    if (recent && nameText(recent) == name) return shareName(recent);
    recent = makeName(arena_, name);
    return recent;
  }

  // After a failure: everything read so far goes back to the arena.
  void unwind() {
    for (Value& value : values_) release(arena_, value);
    for (Member& member : members_) {
      releaseName(arena_, member.name);
      release(arena_, member.value);
    }
  }

  const char* p_;
  const char* end_;
  Arena& arena_;
  std::vector<Frame> frames_;
  std::vector<Value> values_;    // elements of the open arrays
  std::vector<Member> members_;  // members of the open objects
  std::vector<NameTable> tables_;
  std::size_t tablesInUse_ = 0;
  std::string scratch_;
  static constexpr int kRecentNameBits = 8;
  std::array<const char*, std::size_t{1} << kRecentNameBits> recentNames_{};
};

}  // namespace

ReadOutcome readJson(std::string_view utf8, Arena& arena, Value& out) {
  // Sizes in the tree are 32 bits; no text that large is a reply.
  if (utf8.size() > kMaxSize) return ReadOutcome::notJson;
  Reader<Input::utf8> reader(utf8, arena);
  return reader.read(out);
}

ReadOutcome readGbkJson(std::string_view gbk, Arena& arena, Value& out, std::size_t* bytesRead) {
  if (gbk.size() > kMaxSize) gbk = untilZero(gbk);
  if (gbk.size() > kMaxSize) return ReadOutcome::notJson;
  Reader<Input::gbk> reader(gbk, arena);
  ReadOutcome outcome = reader.read(out);
  if (bytesRead) *bytesRead = outcome == ReadOutcome::value ? reader.bytesRead(gbk) : 0;
  return outcome;
}

}  // namespace script::detail
