#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage/code_page.h"
#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

namespace {

// Texts are mostly ASCII, which reads the same in GBK, UTF-8 and UTF-16. Only the
// stretches with other characters go through the code page, all of them in one call,
// joined by LF: no character of a stretch converts to LF, and LF converts to itself,
// so the result splits back into the stretches.
constexpr char kJoin = '\n';

// The first byte of 0x80 or above at or after `i`, or the end.
std::size_t nextHighByte(std::string_view text, std::size_t i) {
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (std::uint64_t high = word & kHighBits) return i + (std::countr_zero(high) >> 3);
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// The end of the GBK stretch that starts at `i`: a byte of 0x80 or above takes the byte
// after it, whatever that is, as the code page reads it; the stretch goes on while the
// next character starts with such a byte.
std::size_t gbkStretchEnd(std::string_view gbk, std::size_t i) {
  while (i < gbk.size() && static_cast<unsigned char>(gbk[i]) >= 0x80) i += 2;
  return std::min(i, gbk.size());
}

// The end of the UTF-8 stretch at `i`: bytes of 0x80 or above, which are whole
// characters in well-formed UTF-8.
std::size_t utf8StretchEnd(std::string_view utf8, std::size_t i) {
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) >= 0x80) ++i;
  return i;
}

// Writes units up to the next LF (or the end) as UTF-8 at `out`; steps past the LF.
char* putUtf8FromUnits(std::u16string_view units, std::size_t& i, char* out) {
  for (; i < units.size() && units[i] != kJoin; ++i) {
    char32_t cp = units[i];
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out = putUtf8(cp, out);
  }
  ++i;
  return out;
}

// Appends the UTF-16 form of well-formed UTF-8 (a lone surrogate as its one unit).
char16_t* putUnitsFromUtf8(std::string_view utf8, char16_t* out) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = decodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::u16string unitsFromUtf8(std::string_view utf8) {
  std::u16string units(utf8.size(), u'\0');
  units.resize(static_cast<std::size_t>(putUnitsFromUtf8(utf8, units.data()) - units.data()));
  return units;
}

std::string utf8FromUnits(std::u16string_view units) {
  std::string out(units.size() * 3, '\0');
  std::size_t at = 0;
  out.resize(static_cast<std::size_t>(putUtf8FromUnits(units, at, out.data()) - out.data()));
  return out;
}

}  // namespace

std::string_view utf8FromGbkText(std::string_view gbk, std::string& storage) {
  gbk = untilZero(gbk);
  std::size_t first = nextHighByte(gbk, 0);
  if (first == gbk.size()) return gbk;

  std::string joined;
  std::size_t stretches = 0;
  for (std::size_t i = first; i < gbk.size(); i = nextHighByte(gbk, i)) {
    std::size_t end = gbkStretchEnd(gbk, i);
    if (stretches++ > 0) joined += kJoin;
    joined.append(gbk.substr(i, end - i));
    i = end;
  }
  std::u16string units = gbkToUtf16(joined);
  if (static_cast<std::size_t>(std::count(units.begin(), units.end(), kJoin)) + 1 != stretches) {
    storage = utf8FromUnits(gbkToUtf16(gbk));  // cannot happen; convert the whole text then
    return storage;
  }
  // Every unit takes at most three bytes, and comes from at least one.
  storage.resize(gbk.size() - (joined.size() - (stretches - 1)) + units.size() * 3);
  char* out = storage.data();
  std::size_t done = 0;
  std::size_t unit = 0;
  for (std::size_t i = first; i < gbk.size(); i = nextHighByte(gbk, i)) {
    std::memcpy(out, gbk.data() + done, i - done);
    out = putUtf8FromUnits(units, unit, out + (i - done));
    done = i = gbkStretchEnd(gbk, i);
  }
  std::memcpy(out, gbk.data() + done, gbk.size() - done);
  storage.resize(static_cast<std::size_t>(out + (gbk.size() - done) - storage.data()));
  return storage;
}

std::string utf8FromGbkText(std::string_view gbk) {
  std::string storage;
  std::string_view utf8 = utf8FromGbkText(gbk, storage);
  if (utf8.data() != storage.data()) return std::string(utf8);
  return storage;
}

GbkText gbkFromTreeText(std::string_view utf8) {
  utf8 = untilZero(utf8);
  std::size_t first = nextHighByte(utf8, 0);
  if (first == utf8.size()) return GbkText(utf8);

  // Each stretch byte gives at most one unit; the separators one each.
  std::size_t room = 0;
  for (std::size_t i = first; i < utf8.size(); i = nextHighByte(utf8, i)) {
    std::size_t end = utf8StretchEnd(utf8, i);
    room += end - i + 1;
    i = end;
  }
  std::u16string joined(room, u'\0');
  char16_t* units = joined.data();
  std::size_t stretches = 0;
  for (std::size_t i = first; i < utf8.size(); i = nextHighByte(utf8, i)) {
    std::size_t end = utf8StretchEnd(utf8, i);
    if (stretches++ > 0) *units++ = static_cast<char16_t>(kJoin);
    units = putUnitsFromUtf8(utf8.substr(i, end - i), units);
    i = end;
  }
  joined.resize(static_cast<std::size_t>(units - joined.data()));
  std::string gbk = utf16ToGbk(joined);
  if (static_cast<std::size_t>(std::count(gbk.begin(), gbk.end(), kJoin)) + 1 != stretches) {
    return utf16ToGbk(unitsFromUtf8(utf8));  // cannot happen; convert the whole text then
  }
  // GBK takes no more bytes than UTF-8 for any character.
  GbkText out(utf8.size(), '\0');
  char* at = out.data();
  std::size_t done = 0;
  std::size_t from = 0;
  for (std::size_t i = first; i < utf8.size(); i = nextHighByte(utf8, i)) {
    std::memcpy(at, utf8.data() + done, i - done);
    at += i - done;
    std::size_t stop = std::min(gbk.find(kJoin, from), gbk.size());
    std::memcpy(at, gbk.data() + from, stop - from);
    at += stop - from;
    from = stop + 1;
    done = i = utf8StretchEnd(utf8, i);
  }
  std::memcpy(at, utf8.data() + done, utf8.size() - done);
  out.resize(static_cast<std::size_t>(at + (utf8.size() - done) - out.data()));
  return out;
}

GbkText gbkFromTreeText(std::string&& utf8) {
  if (nextHighByte(utf8, 0) == utf8.size() && utf8.find('\0') == std::string::npos) return std::move(utf8);
  return gbkFromTreeText(std::string_view(utf8));
}

std::string plainText(const Value& value) {
  switch (value.kind) {
    case Kind::string:
      return std::string(value.string());
    case Kind::boolTrue:
      return "-1";
    case Kind::boolFalse:
      return "0";
    case Kind::number: {
      double number = value.number;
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
  switch (value.kind) {
    case Kind::number:
      return value.number;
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
