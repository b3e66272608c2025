// The text rules written plainly, one character at a time from a scan's start: the
// reference the fast search paths are checked against (unit test and fuzz target).
#pragma once

#include <string>
#include <string_view>

#include "platform/text/gbk_text.h"

namespace reference {

using Size = std::string_view::size_type;
constexpr Size npos = std::string_view::npos;

// Only ASCII A to Z are lowered; bytes of 0x80 and above pass unchanged.
inline unsigned char fold(unsigned char b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; }

// The caller must ensure at + sought.size() <= text.size(); there is no bounds check here.
inline bool equalAt(std::string_view text, Size at, std::string_view sought, bool ignoreCase) {
  for (Size k = 0; k < sought.size(); ++k) {
    unsigned char x = static_cast<unsigned char>(text[at + k]);
    unsigned char y = static_cast<unsigned char>(sought[k]);
    if (ignoreCase ? fold(x) != fold(y) : x != y) return false;
  }
  return true;
}

inline Size findFrom(std::string_view text, std::string_view sought, Size from, bool ignoreCase) {
  // A lead byte of 0x80 or more skips two bytes, so matches start only at character starts: in
  // "\xD6\xD0a" offsets 0 and 2 are tried, never 1.
  for (Size i = from; i + sought.size() <= text.size();
       i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1) {
    if (equalAt(text, i, sought, ignoreCase)) return i;
  }
  return npos;
}

inline int find(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  // Start and result are 1-based, and a start below 1 counts as 1. For example, find("abc", "c",
  // 2) scans from index 1, matches at 2 and returns 3.
  const Size from = start < 1 ? 0 : static_cast<Size>(start) - 1;
  if (from >= text.size()) return -1;
  // An empty sought text gives 1 for any start inside the text.
  if (sought.empty()) return 1;
  const Size at = findFrom(text, sought, from, ignoreCase);
  return at == npos ? -1 : static_cast<int>(at) + 1;
}

// `start` beyond the text counts as the whole text.
inline int findReverse(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  if (start <= 1 || sought.empty()) return -1;
  // Only the first start - 1 bytes are scanned, and the last match is kept: start 4 on "a.b.c"
  // leaves "a.b" and returns 2.
  const std::string_view head = text.substr(0, static_cast<Size>(start) - 1);
  int found = -1;
  for (Size i = 0; i + sought.size() <= head.size();
       i += static_cast<unsigned char>(head[i]) >= 0x80 ? 2 : 1) {
    if (equalAt(head, i, sought, ignoreCase)) found = static_cast<int>(i) + 1;
  }
  return found;
}

inline std::string replace(std::string_view text, std::string_view sought, std::string_view with,
                           int start, bool caseSensitive) {
  const Size from = start < 1 ? 0 : static_cast<Size>(start) - 1;
  if (text.empty() || sought.empty() || from >= text.size()) return std::string(text);
  std::string out(text.substr(0, from));
  Size pos = from;
  for (Size at; (at = findFrom(text, sought, pos, !caseSensitive)) != npos;) {
    out.append(text.substr(pos, at - pos)).append(with);
    // Scanning resumes past the match, so matches never overlap: "aa" in "aaa" is replaced once.
    pos = at + sought.size();
  }
  return out.append(text.substr(pos));
}

inline TextArray split(std::string_view text, std::string_view separator) {
  TextArray fields;
  if (text.empty()) return fields;
  if (separator.empty()) return {std::string(text)};
  Size pos = 0;
  for (Size at; (at = findFrom(text, separator, pos, false)) != npos;) {
    fields.emplace_back(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
  // A trailing empty field is dropped: "a;" splits to {"a"}, but ";a" splits to {"", "a"}.
  if (pos < text.size()) fields.emplace_back(text.substr(pos));
  return fields;
}

}  // namespace reference
