/*
 * Converts GBK text to and from little-endian UTF-16 byte arrays through the platform code-page
 * calls, each sizing its output with a first call and converting with a second. It also cuts text
 * out between two markers, after swapping the quote word for a double quote in each marker.
 */
#include "http/code_page_text.h"

#include "platform/codepage/code_page.h"

namespace {

// Lets a caller write a double quote inside a marker.
const GbkText& quoteWord() {
  static const GbkText& word = *new GbkText(gbkFromUtf8("#引号"));  // outlives static destruction
  return word;
}

}  // namespace

ByteArray toWide(const GbkText& text, std::optional<bool> dropTerminator) {
  if (text.empty()) return {};
  // Length -1 makes the count include the terminating zero unit, which the wide array then keeps.
  const int units = multiByteToWideChar(kCodePageGbk, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return {};
  std::u16string buffer(static_cast<size_t>(units), u'\0');
  if (multiByteToWideChar(kCodePageGbk, 0, text.c_str(), -1, buffer.data(), units) != units)
    return {};
  ByteArray wide;
  wide.reserve(buffer.size() * 2);
  for (char16_t unit : buffer) {
    wide.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    wide.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  // For "ab" the three units give six bytes, and dropping the terminator leaves four.
  if (dropTerminator.value_or(false) && wide.size() >= 2) wide.resize(wide.size() - 2);
  return wide;
}

GbkText fromWide(const ByteArray& wide) {
  const size_t count = wide.size() / 2;
  // The code-page call takes an int count, so a longer array converts to nothing.
  if (count == 0 || count > static_cast<size_t>(INT32_MAX)) return {};
  std::u16string units(count, u'\0');
  for (size_t i = 0; i < count; ++i)
    units[i] = static_cast<char16_t>(wide[2 * i] | (wide[2 * i + 1] << 8));
  const int w = static_cast<int>(count);
  const int size = wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units.data(), w, nullptr, 0);
  if (size <= 0) return {};
  std::string buffer(static_cast<size_t>(size), '\0');
  wideCharToMultiByte(kCodePageGbk, kWcCompositeCheck, units.data(), w, buffer.data(), size);
  return buffer.substr(0, buffer.find('\0'));
}

GbkText textBetween(const GbkText& text, const GbkText& leftMarker, const GbkText& rightMarker,
                    std::optional<int> start, std::optional<bool> ignoreCase) {
  const GbkText left = replaceText(leftMarker, quoteWord(), "\"", {}, {}, true);
  const GbkText right = replaceText(rightMarker, quoteWord(), "\"", {}, {}, true);
  const bool fold = ignoreCase.value_or(false);
  int p = findText(text, left, start.value_or(0), fold);
  if (p == -1) return {};
  // Positions are 1-based: for "a[x]b" between "[" and "]", p becomes 3, q is 4 and the one byte
  // "x" is cut.
  p += textLength(left);
  const int q = findText(text, right, p, fold);
  if (q == -1) return {};
  return textMid(text, p, q - p);
}
