#include <algorithm>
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
