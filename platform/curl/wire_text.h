// Text rules shared by the request stand-ins: what may stand on the wire as it is.
#pragma once

#include <string>
#include <string_view>

namespace curl_support {

std::string asciiLower(std::string_view text);

// Blanks, control bytes and 8-bit bytes %-escaped, so nothing can break a request line.
std::string escapeForWire(std::string_view text);

bool isTokenChar(unsigned char c);
// An HTTP token: a method or a header name.
bool isToken(std::string_view text);
// A control byte other than TAB.
bool isControl(unsigned char c);

}  // namespace curl_support
