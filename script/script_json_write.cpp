#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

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

}  // namespace script::detail
