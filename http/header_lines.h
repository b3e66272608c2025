// What a caller's text may hold where a routine writes it into its header block.
#pragma once

#include <algorithm>
#include <string_view>

namespace header_lines {

// A control byte other than TAB.
inline bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Whether a text can stand inside one header line: a CR LF in it would start a line of
// its own, a zero byte end the block.
inline bool fitsOneLine(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// Whether every control byte of a header block is part of a CR LF line break.
inline bool breaksOnlyAtLineEnds(std::string_view block) {
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (!isControl(static_cast<unsigned char>(block[i]))) continue;
    if (block[i] != '\r' || i + 1 == block.size() || block[i + 1] != '\n') return false;
    ++i;
  }
  return true;
}

}  // namespace header_lines
