// The JSON text of a value: ECMAScript's JSON.stringify without indentation, with the
// wider escaping of strings. Written without recursion, straight into the output, in
// UTF-8 or in GBK: a string kept in GBK goes out as its bytes, any other character
// beyond ASCII through the code page's table (a character GBK lacks as "?").
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/gbk_tables.h"
#include "script/detail/json_gbk.h"
#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

namespace {

// Appends to a string through a pointer; the string is cut to what was written at the end.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out), used_(out.size()) {}
  ~Sink() { out_.resize(used_); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Room for `n` more bytes at the returned position; advance() takes what was used.
  char* room(std::size_t n) {
    if (out_.size() - used_ < n) [[unlikely]] grow(n);
    return out_.data() + used_;
  }
  void advance(std::size_t n) { used_ += n; }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }

 private:
  // Within the room reserved, the string is lengthened a step at a time, since
  // lengthening it writes zeros: pages past what is written are left untouched.
  [[gnu::noinline]] void grow(std::size_t n) {
    constexpr std::size_t kStep = 64 * 1024;
    if (used_ + n <= out_.capacity()) {
      out_.resize(std::min(out_.capacity(), used_ + std::max(n, kStep)));
    } else {
      out_.resize(std::max(out_.size() * 2, used_ + n + 256));
    }
  }

  std::string& out_;
  std::size_t used_;
};

// 0: written as it is; 1: an ASCII character with an escape; 2: the lead byte of a
// character that may be one of the escaped ones beyond ASCII.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 1;
  table['"'] = 1;
  table['\\'] = 1;
  table[0x7F] = 1;
  for (int lead : {0xC2, 0xD8, 0xDC, 0xE1, 0xE2, 0xEF}) table[lead] = 2;
  return table;
}();

bool escapedBeyondAscii(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x600 && cp <= 0x604) ||
         cp == 0x70F || cp == 0x17B4 || cp == 0x17B5 || (cp >= 0x200C && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF0 && cp <= 0xFFFF);
}

char* putUnicodeEscape(char32_t cp, char* at) {
  static constexpr char kHex[] = "0123456789abcdef";
  at[0] = '\\';
  at[1] = 'u';
  at[2] = kHex[(cp >> 12) & 0xF];
  at[3] = kHex[(cp >> 8) & 0xF];
  at[4] = kHex[(cp >> 4) & 0xF];
  at[5] = kHex[cp & 0xF];
  return at + 6;
}

// The end of the run of plain ASCII from `i`, eight bytes at a time.
[[gnu::always_inline]] inline std::size_t plainRunEnd(std::string_view text, std::size_t i) {
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    std::uint64_t stop = zeroBytes(word ^ (kEachByte * '"')) | zeroBytes(word ^ (kEachByte * '\\')) |
                         zeroBytes(word ^ (kEachByte * 0x7F)) | bytesBelow(word, 0x20) | (word & kHighBits);
    if (stop) return i + (std::countr_zero(stop) >> 3);
  }
  return i;
}

enum class Output { utf8, gbk };

// An ASCII character that needs an escape, written at `at`.
char* putAsciiEscape(unsigned char byte, char* at) {
  static constexpr std::string_view kShort = "\"\"\\\\\bb\tt\nn\ff\rr";
  std::size_t shortForm = kShort.find(static_cast<char>(byte));
  if (shortForm != std::string_view::npos && shortForm % 2 == 0) {
    *at++ = '\\';
    *at++ = kShort[shortForm + 1];
    return at;
  }
  return putUnicodeEscape(byte, at);
}

// Whole characters of a UTF-8 string, escaped, at `at`, which has room for six bytes per
// byte (the longest escape, of a one-byte character).
template <Output kOut>
char* putStringPiece(std::string_view text, char* at) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = plainRunEnd(text, i);
    // The last few bytes, and in UTF-8 characters beyond ASCII that need no escape.
    while (run < text.size() && kByteClass[static_cast<unsigned char>(text[run])] == 0 &&
           (kOut == Output::utf8 || static_cast<unsigned char>(text[run]) < 0x80)) {
      ++run;
    }
    std::memcpy(at, text.data() + i, run - i);
    at += run - i;
    i = run;
    if (i == text.size()) break;
    auto byte = static_cast<unsigned char>(text[i]);
    if (kByteClass[byte] == 1) {
      at = putAsciiEscape(byte, at);
      ++i;
      continue;
    }
    std::size_t start = i;
    char32_t cp = decodeUtf8(text, i);
    if (escapedBeyondAscii(cp)) {
      at = putUnicodeEscape(cp, at);
    } else if constexpr (kOut == Output::gbk) {
      at = putGbkCharacter(cp, text, i, at);
    } else {
      std::memcpy(at, text.data() + start, i - start);
      at += i - start;
    }
  }
  return at;
}

// A string kept in GBK from `i`, escaped, at `at`, up to the first character boundary at
// or after `stop`; gives where it stopped. Two-byte characters are stepped over whole (a
// trail byte may be a backslash) and need no escape: no character of the table is one of
// those written escaped. Room: six bytes per byte, and two more.
template <Output kOut>
std::size_t putGbkPiece(std::string_view text, std::size_t i, std::size_t stop, char*& at) {
  while (i < stop) {
    std::size_t run = std::min(plainRunEnd(text, i), stop);
    while (run < stop && kByteClass[static_cast<unsigned char>(text[run])] == 0 &&
           static_cast<unsigned char>(text[run]) < 0x80) {
      ++run;
    }
    std::memcpy(at, text.data() + i, run - i);
    at += run - i;
    i = run;
    if (i >= stop) break;
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      at = putAsciiEscape(byte, at);
      ++i;
      continue;
    }
    if constexpr (kOut == Output::gbk) {
      std::size_t pairs = i;
      while (pairs < stop && static_cast<unsigned char>(text[pairs]) >= 0x80) pairs += 2;
      std::memcpy(at, text.data() + i, pairs - i);
      at += pairs - i;
      i = pairs;
    } else {
      for (; i < stop && static_cast<unsigned char>(text[i]) >= 0x80; i += 2) {
        auto lead = static_cast<unsigned char>(text[i]);
        auto trail = static_cast<unsigned char>(text[i + 1]);
        at = putUtf8(codepage_detail::kGbkDecode[(lead - 0x80) << 8 | trail], at);
      }
    }
  }
  return i;
}

template <Output kOut>
void putString(std::string_view text, Form form, Sink& sink) {
  constexpr std::size_t kPiece = 64 * 1024;
  sink.put('"');
  if (form == Form::gbk) {
    for (std::size_t i = 0; i < text.size();) {
      char* out = sink.room(kPiece * 6 + 8);
      char* at = out;
      i = putGbkPiece<kOut>(text, i, std::min(text.size(), i + kPiece), at);
      sink.advance(static_cast<std::size_t>(at - out));
    }
    sink.put('"');
    return;
  }
  while (!text.empty()) {
    std::size_t length = std::min(text.size(), kPiece);
    // A piece ends between two characters: not before a continuation byte.
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    char* out = sink.room(length * 6 + 1);
    sink.advance(static_cast<std::size_t>(putStringPiece<kOut>(text.substr(0, length), out) - out));
    text.remove_prefix(length);
  }
  sink.put('"');
}

void putNumber(double number, Sink& sink) {
  if (!std::isfinite(number)) {
    sink.put("null");
    return;
  }
  if (number == 0) {
    sink.put('0');
    return;
  }
  char* out = sink.room(48);
  // Integers below 2^53 are their own shortest digits.
  if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
    auto result = std::to_chars(out, out + 48, static_cast<std::int64_t>(number));
    sink.advance(static_cast<std::size_t>(result.ptr - out));
    return;
  }
  // Shortest round-trip digits, then laid out as ECMAScript's Number::toString does.
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const char* p = buffer;
  char* at = out;
  if (*p == '-') {
    *at++ = '-';
    ++p;
  }
  char digits[20];
  int k = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  ++p;  // 'e'
  bool negativeExponent = *p == '-';
  ++p;  // the exponent's sign
  int exponent = 0;
  for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (negativeExponent) exponent = -exponent;
  int n = exponent + 1;
  if (k <= n && n <= 21) {
    std::memcpy(at, digits, static_cast<std::size_t>(k));
    at += k;
    std::memset(at, '0', static_cast<std::size_t>(n - k));
    at += n - k;
  } else if (0 < n && n <= 21) {
    std::memcpy(at, digits, static_cast<std::size_t>(n));
    at += n;
    *at++ = '.';
    std::memcpy(at, digits + n, static_cast<std::size_t>(k - n));
    at += k - n;
  } else if (-6 < n && n <= 0) {
    *at++ = '0';
    *at++ = '.';
    std::memset(at, '0', static_cast<std::size_t>(-n));
    at += -n;
    std::memcpy(at, digits, static_cast<std::size_t>(k));
    at += k;
  } else {
    *at++ = digits[0];
    if (k > 1) {
      *at++ = '.';
      std::memcpy(at, digits + 1, static_cast<std::size_t>(k - 1));
      at += k - 1;
    }
    *at++ = 'e';
    *at++ = n - 1 < 0 ? '-' : '+';
    at = std::to_chars(at, out + 48, std::abs(n - 1)).ptr;
  }
  sink.advance(static_cast<std::size_t>(at - out));
}

template <Output kOut>
void putLeaf(const Value& value, Sink& sink) {
  switch (value.kind) {
    case Kind::boolFalse: sink.put("false"); break;
    case Kind::boolTrue: sink.put("true"); break;
    case Kind::number: putNumber(value.number, sink); break;
    case Kind::string: putString<kOut>(value.string(), value.form, sink); break;
    default: sink.put("null"); break;  // null, and no value or a gap inside an array
  }
}

template <Output kOut>
void write(const Value& value, std::string& out) {
  if (value.kind == Kind::noValue || value.kind == Kind::gap) return;
  Sink sink(out);
  if (!value.isContainer()) {
    putLeaf<kOut>(value, sink);
    return;
  }
  struct Frame {
    const Value* container;
    std::uint32_t next;
    bool any;
  };
  std::vector<Frame> stack;
  auto open = [&](const Value& container) {
    sink.put(container.kind == Kind::object ? '{' : '[');
    stack.push_back({&container, 0, false});
  };
  open(value);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Value* child;
    if (frame.container->kind == Kind::object) {
      const Member* members = membersOf(*frame.container);
      std::uint32_t size = frame.container->size;
      while (frame.next < size && members[frame.next].value.kind == Kind::noValue) ++frame.next;
      if (frame.next == size) {
        sink.put('}');
        stack.pop_back();
        continue;
      }
      const Member& member = members[frame.next++];
      if (frame.any) sink.put(',');
      frame.any = true;
      putString<kOut>(member.nameView(), Form::utf8, sink);
      sink.put(':');
      child = &member.value;
    } else {
      if (frame.next == frame.container->size) {
        sink.put(']');
        stack.pop_back();
        continue;
      }
      if (frame.next > 0) sink.put(',');
      child = &elementsOf(*frame.container)[frame.next++];
    }
    if (child->isContainer()) {
      open(*child);  // invalidates `frame`
    } else {
      putLeaf<kOut>(*child, sink);
    }
  }
}

}  // namespace

void writeJson(const Value& value, std::string& out) { write<Output::utf8>(value, out); }

void writeGbkJson(const Value& value, std::string& out) { write<Output::gbk>(value, out); }

void appendJsNumber(double number, std::string& out) {
  Sink sink(out);
  putNumber(number, sink);
}

}  // namespace script::detail
