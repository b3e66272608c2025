#include "platform/text/gbk_text.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

using Size = std::string_view::size_type;

// Width of the character whose first byte is `b`. The second byte of a two-byte
// character may lie beyond the end (a lone lead byte); callers bound their loops.
Size charWidth(unsigned char b) { return b >= 0x80 ? 2 : 1; }

unsigned char foldAscii(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b; }

bool matchesAt(std::string_view text, Size at, std::string_view sought, bool ignoreCase) {
  if (!ignoreCase) return std::memcmp(text.data() + at, sought.data(), sought.size()) == 0;
  for (Size k = 0; k < sought.size(); ++k) {
    if (foldAscii(static_cast<unsigned char>(text[at + k])) !=
        foldAscii(static_cast<unsigned char>(sought[k])))
      return false;
  }
  return true;
}

// Index (0-based) of the first occurrence at a character boundary reached by stepping
// from `from`, or npos.
Size findFrom(std::string_view text, std::string_view sought, Size from, bool ignoreCase) {
  if (sought.size() > text.size()) return std::string_view::npos;
  const Size last = text.size() - sought.size();
  const unsigned char first = static_cast<unsigned char>(sought[0]);
  const unsigned char firstFolded = foldAscii(first);
  for (Size i = from; i <= last; i += charWidth(static_cast<unsigned char>(text[i]))) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (ignoreCase ? foldAscii(b) != firstFolded : b != first) continue;
    if (matchesAt(text, i, sought, ignoreCase)) return i;
  }
  return std::string_view::npos;
}

bool isSpaceAt(std::string_view text, Size i) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  if (b == 0x20) return true;
  return b == 0xA1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA1;
}

}  // namespace

int textLength(std::string_view text) {
  return text.size() > static_cast<Size>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

int findText(std::string_view text, std::string_view sought, std::optional<int> start,
             bool ignoreCase) {
  const Size from = (!start || *start < 1) ? 0 : static_cast<Size>(*start) - 1;
  if (from >= text.size()) return -1;
  if (sought.empty()) return 1;
  const Size at = findFrom(text, sought, from, ignoreCase);
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

int findTextReverse(std::string_view text, std::string_view sought, std::optional<int> start,
                    bool ignoreCase) {
  Size limit = text.size();  // bytes a match must end within
  if (start && *start <= static_cast<int>(text.size())) {
    if (*start <= 1) return -1;
    limit = static_cast<Size>(*start) - 1;
  }
  if (sought.empty() || sought.size() > limit) return -1;
  const std::string_view head = text.substr(0, limit);
  int found = -1;
  for (Size at = findFrom(head, sought, 0, ignoreCase); at != std::string_view::npos;
       at = findFrom(head, sought, at + charWidth(static_cast<unsigned char>(head[at])),
                     ignoreCase)) {
    found = static_cast<int>(at) + 1;
  }
  return found;
}

GbkText replaceText(std::string_view text, std::string_view sought, std::string_view replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive) {
  const Size from = (!start || *start < 1) ? 0 : static_cast<Size>(*start) - 1;
  if (text.empty() || sought.empty() || from >= text.size() || (count && *count <= 0))
    return GbkText(text);
  long long left = count ? *count : -1;
  GbkText out;
  out.reserve(text.size());
  out.append(text.substr(0, from));
  Size pos = from;
  while (left != 0) {
    const Size at = findFrom(text, sought, pos, !caseSensitive);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(replacement);
    pos = at + sought.size();
    if (left > 0) --left;
  }
  out.append(text.substr(pos));
  return out;
}

TextArray splitText(std::string_view text, std::optional<std::string_view> separator,
                    std::optional<int> maximum) {
  const std::string_view sep = separator ? *separator : std::string_view(",");
  TextArray fields;
  if (text.empty() || (maximum && *maximum <= 0)) return fields;
  const Size cap = maximum ? static_cast<Size>(*maximum) : static_cast<Size>(-1);
  if (sep.empty()) {
    fields.emplace_back(text);
    return fields;
  }
  Size pos = 0;
  while (fields.size() < cap) {
    const Size at = findFrom(text, sep, pos, false);
    if (at == std::string_view::npos) {
      if (pos < text.size()) fields.emplace_back(text.substr(pos));  // an empty last field is dropped
      break;
    }
    fields.emplace_back(text.substr(pos, at - pos));
    pos = at + sep.size();
  }
  return fields;
}

int compareText(std::string_view a, std::string_view b, bool caseSensitive) {
  const Size n = std::min(a.size(), b.size());
  for (Size i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      x = foldAscii(x);
      y = foldAscii(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

GbkText textLeft(std::string_view text, int count) {
  if (count <= 0) return {};
  return GbkText(text.substr(0, static_cast<Size>(count)));
}

GbkText textRight(std::string_view text, int count) {
  if (count <= 0) return {};
  const Size n = std::min(static_cast<Size>(count), text.size());
  return GbkText(text.substr(text.size() - n));
}

GbkText textMid(std::string_view text, int start, int count) {
  if (count <= 0 || start < 1 || static_cast<Size>(start) > text.size()) return {};
  return GbkText(text.substr(static_cast<Size>(start) - 1, static_cast<Size>(count)));
}

GbkText trimSpaces(std::string_view text) {
  Size begin = 0;
  while (begin < text.size() && isSpaceAt(text, begin))
    begin += static_cast<unsigned char>(text[begin]) == 0x20 ? 1 : 2;
  // The end is found by stepping forward, so a trailing A1 A1 is only taken as a space
  // when it is a whole character.
  Size end = begin;
  for (Size i = begin; i < text.size();) {
    const bool space = isSpaceAt(text, i);
    i = std::min(text.size(), i + charWidth(static_cast<unsigned char>(text[i])));
    if (!space) end = i;
  }
  return GbkText(text.substr(begin, end - begin));
}

GbkText lowerText(std::string_view text) {
  GbkText out(text);
  for (Size i = 0; i < out.size(); i += charWidth(static_cast<unsigned char>(out[i])))
    out[i] = static_cast<char>(foldAscii(static_cast<unsigned char>(out[i])));
  return out;
}

GbkText toText(int value) { return std::to_string(value); }

GbkText toText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.13g", value);
  return buffer;
}

GbkText toText(const ByteArray& bytes) {
  if (bytes.empty()) return {};
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  return GbkText(data, strnlen(data, bytes.size()));
}

ByteArray textToBytes(std::string_view text) { return ByteArray(text.begin(), text.end()); }
