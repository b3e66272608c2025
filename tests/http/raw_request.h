// A recorded request taken apart: request line, header lines, body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RawRequest {
  std::string requestLine;
  std::vector<std::string> headers;
  std::string body;
};

// The head ends at the first blank line and the body is all after it; without one the whole text
// is head and the body stays empty. The first line becomes requestLine, each later line a header.
inline RawRequest parseRequest(std::string_view raw) {
  RawRequest r;
  const auto end = raw.find("\r\n\r\n");
  std::string_view head = raw.substr(0, end);
  if (end != std::string_view::npos) r.body = std::string(raw.substr(end + 4));
  bool first = true;
  while (!head.empty()) {
    const auto eol = head.find("\r\n");
    const std::string_view line = head.substr(0, eol);
    if (first) r.requestLine = std::string(line);
    else r.headers.emplace_back(line);
    first = false;
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
  }
  return r;
}
