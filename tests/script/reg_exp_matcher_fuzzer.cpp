// Arbitrary patterns, subjects and flags through RegExpMatcher: it must neither crash
// nor hang, whatever the bytes (invalid GBK included).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/reg_exp_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // The pattern runs up to the first zero byte, the subject is the remainder.
  const std::size_t split = rest.find('\0');
  const std::string_view pattern = rest.substr(0, split);
  const std::string_view subject =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

  RegExpMatcher matcher;
  matcher.regexExecute(pattern, subject, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0,
                       (flags & 8) != 0);
  const int count = matcher.regexMatchCount();
  const int groups = matcher.regexSubMatchCount();
  for (int i = 1; i <= count && i <= 4; ++i) {
    int position = 0;
    matcher.regexMatchText(i, &position);
    for (int g = 1; g <= groups && g <= 3; ++g) matcher.regexSubMatch(i, g, &position);
  }
  matcher.regexReplace(std::string_view("[$1|$&|$`|$'|$$|$10]"));
  std::unique_ptr<RegExpMatcher> copy = matcher.regexCopy();
  copy->regexPattern();
  return 0;
}
