#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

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

}  // namespace script::detail
