#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/code_page.h"
#include "script/detail/json_text.h"

namespace script::detail {

namespace {

std::string_view untilZero(std::string_view text) {
  std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {  // surrogates too: a lone one is kept as it is
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one character of the tree's UTF-8 at `i` and steps past it. The tree only
// holds what it was given as well-formed text, but a truncated sequence still decodes
// to U+FFFD rather than reading past the end.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if (lead < 0xC0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  i += length;
  return cp;
}

// Texts are mostly ASCII, which reads the same in GBK, UTF-8 and UTF-16. Only the
// stretches with other characters go through the code page, all of them in one call:
// joined by LF, which never occurs inside a stretch and converts to itself, so the result
// splits back into the stretches.
constexpr char kJoin = '\n';

template <typename Unit>
std::vector<std::basic_string_view<Unit>> splitJoined(std::basic_string_view<Unit> joined) {
  std::vector<std::basic_string_view<Unit>> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] == static_cast<Unit>(kJoin)) {
      parts.push_back(joined.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

void appendUtf8FromUnits(std::u16string_view units, std::string& out) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(cp, out);
  }
}

void appendUnitsFromUtf8(std::string_view utf8, std::u16string& units) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = decodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
  }
}

}  // namespace

std::string utf8FromGbkText(std::string_view gbk) {
  gbk = untilZero(gbk);
  if (isAscii(gbk)) return std::string(gbk);
  // A stretch starts at a byte of 0x80 or above and ends before a byte below 0x40, which
  // is never the second byte of a GBK character: cutting there changes nothing.
  std::vector<std::pair<std::size_t, std::size_t>> stretches;
  std::string joined;
  for (std::size_t i = 0; i < gbk.size();) {
    if (static_cast<unsigned char>(gbk[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < gbk.size() && static_cast<unsigned char>(gbk[i]) >= 0x40) ++i;
    stretches.emplace_back(start, i);
    joined.append(gbk.substr(start, i - start));
    joined += kJoin;
  }
  std::u16string units = gbkToUtf16(joined);
  auto parts = splitJoined(std::u16string_view(units));
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  if (parts.size() != stretches.size()) {  // cannot happen; convert the whole text then
    appendUtf8FromUnits(gbkToUtf16(gbk), out);
    return out;
  }
  std::size_t done = 0;
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    out.append(gbk.substr(done, stretches[k].first - done));
    appendUtf8FromUnits(parts[k], out);
    done = stretches[k].second;
  }
  out.append(gbk.substr(done));
  return out;
}

GbkText gbkFromTreeText(std::string_view utf8) {
  utf8 = untilZero(utf8);
  if (isAscii(utf8)) return GbkText(utf8);
  // Stretches of non-ASCII bytes: whole UTF-8 sequences, since their bytes are all 0x80
  // or above. GBK writes LF as itself and uses no byte below 0x40 inside a character.
  std::vector<std::pair<std::size_t, std::size_t>> stretches;
  std::u16string joined;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) >= 0x80) ++i;
    stretches.emplace_back(start, i);
    appendUnitsFromUtf8(utf8.substr(start, i - start), joined);
    joined += static_cast<char16_t>(kJoin);
  }
  std::string gbk = utf16ToGbk(joined);
  auto parts = splitJoined(std::string_view(gbk));
  GbkText out;
  if (parts.size() != stretches.size()) {  // cannot happen; convert the whole text then
    std::u16string units;
    appendUnitsFromUtf8(utf8, units);
    return utf16ToGbk(units);
  }
  out.reserve(utf8.size());
  std::size_t done = 0;
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    out.append(utf8.substr(done, stretches[k].first - done));
    out.append(parts[k]);
    done = stretches[k].second;
  }
  out.append(utf8.substr(done));
  return out;
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

using nlohmann::json;

// Values the strict reader refuses but JSON allows: a number too large for a double
// (read as an infinity, as ECMAScript reads it) and a string with an unpaired surrogate
// escape. The text is mended for the reader and the right values are put back by the
// ordinal of their token.
struct Mending {
  std::vector<std::pair<std::size_t, double>> numbers;       // number ordinal -> value
  std::vector<std::pair<std::size_t, std::string>> strings;  // string ordinal -> text
};

class TreeBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  TreeBuilder(Value& root, const Mending* mending) : root_(root), mending_(mending) {}

  bool null() { return put(Value(Kind::null)); }
  bool boolean(bool value) { return put(Value::fromBool(value)); }
  bool number_integer(number_integer_t value) { return putNumber(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) { return putNumber(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t&) { return putNumber(value); }
  bool string(string_t& value) { return put(Value::fromString(takeString(value))); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) {
    Value value(Kind::object);
    Object* object = &value.object();
    put(std::move(value));
    stack_.push_back({object, nullptr, 0});
    return true;
  }
  bool key(string_t& name) {
    Frame& frame = stack_.back();
    std::string text = takeString(name);
    std::size_t position = frame.object->find(text);
    if (position == Object::npos) {
      frame.object->add(std::move(text));
      position = frame.object->members.size() - 1;
    }
    frame.pending = position;
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Value value(Kind::array);
    Array* array = &value.array();
    put(std::move(value));
    stack_.push_back({nullptr, array, 0});
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    errorId_ = error.id;
    surrogateError_ = std::string_view(error.what()).find("surrogate") != std::string_view::npos;
    return false;
  }

  // Whether the text may read once mended.
  bool mendable() const { return errorId_ == 406 || surrogateError_; }

 private:
  struct Frame {
    Object* object;
    Array* array;
    std::size_t pending;  // the member whose value comes next
  };

  bool put(Value value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (Frame& frame = stack_.back(); frame.array) {
      frame.array->elements.push_back(std::move(value));
    } else {
      frame.object->members[frame.pending].value = std::move(value);
    }
    return true;
  }

  bool putNumber(double value) {
    if (mending_) {
      std::size_t ordinal = numberCount_++;
      auto it = std::lower_bound(mending_->numbers.begin(), mending_->numbers.end(),
                                 std::make_pair(ordinal, -std::numeric_limits<double>::infinity()));
      if (it != mending_->numbers.end() && it->first == ordinal) value = it->second;
    }
    return put(Value::fromNumber(value));
  }

  std::string takeString(string_t& value) {
    if (mending_) {
      std::size_t ordinal = stringCount_++;
      auto it = std::lower_bound(
          mending_->strings.begin(), mending_->strings.end(), ordinal,
          [](const std::pair<std::size_t, std::string>& entry, std::size_t key) { return entry.first < key; });
      if (it != mending_->strings.end() && it->first == ordinal) return it->second;
    }
    return std::move(value);
  }

  Value& root_;
  const Mending* mending_;
  std::vector<Frame> stack_;
  std::size_t numberCount_ = 0;
  std::size_t stringCount_ = 0;
  int errorId_ = 0;
  bool surrogateError_ = false;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unit of a "\uXXXX" escape at `at`, or -1.
int escapedUnit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    int digit = hexValue(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Whether a number token is beyond the largest double, and its sign.
bool overflows(std::string_view token, bool& negative) {
  negative = !token.empty() && token[0] == '-';
  double value = 0;
  auto result = std::from_chars(token.data() + (negative ? 1 : 0), token.data() + token.size(),
                                value, std::chars_format::general);
  if (result.ec != std::errc::result_out_of_range) return false;
  // Out of range either way: an overflow when the decimal exponent is positive.
  std::size_t i = negative ? 1 : 0;
  long long magnitude = 0;  // digits before the point, less leading zeros of the fraction
  bool seenNonZero = false;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    if (token[i] != '0') seenNonZero = true;
    if (seenNonZero) ++magnitude;
  }
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
      if (seenNonZero) continue;
      if (token[i] != '0') {
        seenNonZero = true;
      } else {
        --magnitude;
      }
    }
  }
  long long exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    bool minus = i < token.size() && token[i] == '-';
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
      exponent = std::min(exponent * 10 + (token[i] - '0'), 1LL << 40);
    }
    if (minus) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// Decodes the string token that starts at the quote `at` into `out`, keeping unpaired
// surrogates; `end` gets the position after the closing quote. Returns whether the token
// held an unpaired surrogate escape, and writes the mended token text to `mended`.
bool decodeStringToken(std::string_view text, std::size_t at, std::size_t& end, std::string& out,
                       std::string& mended) {
  bool unpaired = false;
  std::size_t i = at + 1;
  mended += '"';
  while (i < text.size() && text[i] != '"') {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      mended += text[i];
      ++i;
      continue;
    }
    char escape = text[i + 1];
    int unit = escape == 'u' ? escapedUnit(text, i) : -1;
    if (unit < 0) {
      static constexpr std::string_view from = "\"\\/bfnrt";
      static constexpr std::string_view to = "\"\\/\b\f\n\r\t";
      std::size_t which = from.find(escape);
      out += which == std::string_view::npos ? escape : to[which];
      mended.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
      int low = escapedUnit(text, i + 6);
      if (low >= 0xDC00 && low < 0xE000) {
        appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        mended.append(text.substr(i, 12));
        i += 12;
        continue;
      }
    }
    appendUtf8(static_cast<char32_t>(unit), out);
    if (unit >= 0xD800 && unit < 0xE000) {
      unpaired = true;
      mended += "\\ufffd";
    } else {
      mended.append(text.substr(i, 6));
    }
    i += 6;
  }
  end = std::min(i + 1, text.size());
  if (i < text.size()) mended += '"';
  return unpaired;
}

// Rewrites the text so that the strict reader takes it, noting what to put back.
std::string mend(std::string_view text, Mending& mending) {
  std::string mended;
  mended.reserve(text.size());
  std::size_t numberOrdinal = 0;
  std::size_t stringOrdinal = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      std::string decoded;
      std::size_t end = i;
      if (decodeStringToken(text, i, end, decoded, mended)) {
        mending.strings.emplace_back(stringOrdinal, std::move(decoded));
      }
      ++stringOrdinal;
      i = end;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i + 1;
      while (end < text.size() &&
             (std::string_view("0123456789.eE+-").find(text[end]) != std::string_view::npos)) {
        ++end;
      }
      std::string_view token = text.substr(i, end - i);
      bool negative = false;
      if (overflows(token, negative)) {
        mending.numbers.emplace_back(numberOrdinal,
                                     negative ? -std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::infinity());
        mended += '0';
      } else {
        mended.append(token);
      }
      ++numberOrdinal;
      i = end;
    } else {
      mended += c;
      ++i;
    }
  }
  return mended;
}

}  // namespace

ReadOutcome readJson(std::string_view utf8, Value& out) {
  if (std::all_of(utf8.begin(), utf8.end(), isJsonSpace)) return ReadOutcome::empty;
  Value root;
  bool ok;
  bool mendable;
  {
    TreeBuilder builder(root, nullptr);
    ok = json::sax_parse(utf8, &builder);
    mendable = builder.mendable();
  }
  if (!ok && mendable) {
    Mending mending;
    std::string mended = mend(utf8, mending);
    root = Value();
    TreeBuilder builder(root, &mending);
    ok = json::sax_parse(mended, &builder);
  }
  if (!ok) return ReadOutcome::notJson;
  out = std::move(root);
  return ReadOutcome::value;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// 0: written as it is; 1: an ASCII character with an escape; 2: a non-ASCII lead byte.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 1;
  table['"'] = 1;
  table['\\'] = 1;
  table[0x7F] = 1;
  for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
  return table;
}();

bool escapedBeyondAscii(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x600 && cp <= 0x604) ||
         cp == 0x70F || cp == 0x17B4 || cp == 0x17B5 || (cp >= 0x200C && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF0 && cp <= 0xFFFF);
}

void appendUnicodeEscape(char32_t cp, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  char escape[6] = {'\\', 'u', kHex[(cp >> 12) & 0xF], kHex[(cp >> 8) & 0xF],
                    kHex[(cp >> 4) & 0xF], kHex[cp & 0xF]};
  out.append(escape, 6);
}

void appendJsonString(std::string_view text, std::string& out) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && kByteClass[static_cast<unsigned char>(text[run])] == 0) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    auto byte = static_cast<unsigned char>(text[i]);
    if (kByteClass[byte] == 1) {
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: appendUnicodeEscape(byte, out); break;
      }
      ++i;
      continue;
    }
    std::size_t start = i;
    char32_t cp = decodeUtf8(text, i);
    if (escapedBeyondAscii(cp)) {
      appendUnicodeEscape(cp, out);
    } else {
      out.append(text.data() + start, i - start);
    }
  }
  out += '"';
}

void appendLeaf(const Value& value, std::string& out) {
  switch (value.kind()) {
    case Kind::boolFalse: out += "false"; break;
    case Kind::boolTrue: out += "true"; break;
    case Kind::number: appendJsNumber(value.number(), out); break;
    case Kind::string: appendJsonString(value.string(), out); break;
    default: out += "null"; break;  // null, and no value or a gap inside an array
  }
}

}  // namespace

void writeJson(const Value& value, std::string& out) {
  if (value.kind() == Kind::noValue || value.kind() == Kind::gap) return;
  if (!value.isContainer()) {
    appendLeaf(value, out);
    return;
  }
  struct Frame {
    const Value* container;
    std::size_t next;
    bool any;
  };
  std::vector<Frame> stack;
  auto open = [&](const Value& container) {
    out += container.kind() == Kind::object ? '{' : '[';
    stack.push_back({&container, 0, false});
  };
  open(value);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Value* child;
    if (frame.container->kind() == Kind::object) {
      const auto& members = frame.container->object().members;
      while (frame.next < members.size() && members[frame.next].value.kind() == Kind::noValue) {
        ++frame.next;
      }
      if (frame.next == members.size()) {
        out += '}';
        stack.pop_back();
        continue;
      }
      const Member& member = members[frame.next++];
      if (frame.any) out += ',';
      frame.any = true;
      appendJsonString(member.name, out);
      out += ':';
      child = &member.value;
    } else {
      const auto& elements = frame.container->array().elements;
      if (frame.next == elements.size()) {
        out += ']';
        stack.pop_back();
        continue;
      }
      if (frame.next > 0) out += ',';
      child = &elements[frame.next++];
    }
    if (child->isContainer()) {
      open(*child);  // invalidates `frame`
    } else {
      appendLeaf(*child, out);
    }
  }
}

void appendJsNumber(double number, std::string& out) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  if (number == 0) {
    out += '0';
    return;
  }
  // Shortest round-trip digits, then laid out as ECMAScript's Number::toString does.
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text[0] == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  if (exponentText[0] == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 < 0 ? '-' : '+';
    out += std::to_string(std::abs(n - 1));
  }
}

std::string plainText(const Value& value) {
  switch (value.kind()) {
    case Kind::string:
      return value.string();
    case Kind::boolTrue:
      return "-1";
    case Kind::boolFalse:
      return "0";
    case Kind::number: {
      double number = value.number();
      if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
      if (std::trunc(number) == number && number >= -2147483648.0 && number <= 2147483647.0) {
        return std::to_string(static_cast<int>(number));
      }
      // The variant conversion of a double: at most 15 significant digits.
      char buffer[40];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
      std::string text(buffer, result.ptr);
      std::replace(text.begin(), text.end(), 'e', 'E');
      return text;
    }
    default:
      return {};
  }
}

double numberOf(const Value& value) {
  switch (value.kind()) {
    case Kind::number:
      return value.number();
    case Kind::boolTrue:
      return -1;
    case Kind::string: {
      std::string_view text = value.string();
      auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
      while (!text.empty() && space(text.front())) text.remove_prefix(1);
      while (!text.empty() && space(text.back())) text.remove_suffix(1);
      bool negative = false;
      if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
      }
      // Only plain decimal forms: no "inf", "nan" or a second sign.
      if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) return 0;
      double number = 0;
      auto result = std::from_chars(text.data(), text.data() + text.size(), number,
                                    std::chars_format::general);
      if (result.ptr != text.data() + text.size()) return 0;
      if (result.ec == std::errc::result_out_of_range) return 0;
      if (result.ec != std::errc()) return 0;
      return negative ? -number : number;
    }
    default:
      return 0;
  }
}

double roundTo13Digits(double number) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
  double rounded = number;
  std::from_chars(buffer, result.ptr, rounded, std::chars_format::general);
  return rounded;
}

}  // namespace script::detail
