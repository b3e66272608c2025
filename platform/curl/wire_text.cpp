/*
 * Byte rules for text bound for an HTTP request: ASCII lower-casing, %-escaping of bytes that
 * could split a request line, and the token and control-byte tests for methods and header names.
 */
#include "platform/curl/wire_text.h"

#include <algorithm>
#include <cstring>

namespace curl_support {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string escapeForWire(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Space, control bytes, DEL and every byte from 0x80 up become two upper-case hex digits; e.g.
    // a space gives %20 and byte 0xE4 gives %E4.
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // OR with 0x20 folds A-Z onto a-z, so one range test covers both cases.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return isTokenChar(static_cast<unsigned char>(c));
  });
}

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

}  // namespace curl_support
