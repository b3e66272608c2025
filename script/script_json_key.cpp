#include <unicode/uchar.h>

#include "script/detail/json_key.h"
#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

namespace {

constexpr std::int64_t kIndexCeiling = std::int64_t{1} << 53;

// Letters are Unicode's (general category L) and the letter numbers that ECMAScript
// counts with them (Nl: Roman numerals, U+3007); digits are decimal digits (Nd), which
// may go on a name but not begin one. ICU's tables, not the C library's locale, whose
// "alpha" class holds digits of other scripts too.
bool isLetter(char32_t cp) {
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_NL_MASK)) != 0;
}

bool isNameStart(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_' || cp == '$';
  }
  return isLetter(cp);
}

bool isNamePart(char32_t cp) {
  if (cp < 0x80) return isNameStart(cp) || (cp >= '0' && cp <= '9');
  return isLetter(cp) || (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_ND_MASK) != 0;
}

bool parseName(std::string_view text, std::size_t& i, Key& key) {
  std::size_t start = i;
  if (i >= text.size() || !isNameStart(decodeUtf8(text, i))) return false;
  while (i < text.size()) {
    std::size_t before = i;
    if (!isNamePart(decodeUtf8(text, i))) {
      i = before;
      break;
    }
  }
  key.push_back({KeyStep::Type::name, std::string(text.substr(start, i - start)), 0});
  return true;
}

// "[" and what follows it up to the closing "]".
bool parseBracket(std::string_view text, std::size_t& i, Key& key) {
  ++i;  // "["
  if (i >= text.size()) return false;
  char quote = text[i];
  if (quote == '"' || quote == '\'') {
    std::size_t close = text.find(quote, i + 1);
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ']') {
      return false;
    }
    key.push_back({KeyStep::Type::quotedName, std::string(text.substr(i + 1, close - i - 1)), 0});
    i = close + 2;
    return true;
  }
  std::size_t start = i;
  bool negative = text[i] == '-';
  if (negative) ++i;
  std::size_t digitsFrom = i;
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = std::min(value * 10 + (text[i] - '0'), kIndexCeiling);
    ++i;
  }
  if (i == digitsFrom || i >= text.size() || text[i] != ']') return false;
  key.push_back({KeyStep::Type::index, std::string(text.substr(start, i - start)),
                 negative ? -value : value});
  ++i;
  return true;
}

// "0", "1", ... "12" but not "01" or "-1": the names an array's elements go by.
std::optional<std::int64_t> canonicalIndex(std::string_view name) {
  if (name.empty() || name.size() > 15 || (name.size() > 1 && name[0] == '0')) return {};
  std::int64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::int64_t> elementIndex(const KeyStep& step) {
  if (step.type == KeyStep::Type::index) {
    if (step.index < 0) return {};
    return step.index;
  }
  if (step.type == KeyStep::Type::quotedName) return canonicalIndex(step.name);
  return {};
}

}  // namespace

std::optional<Key> parseKey(std::string_view gbkKey, KeyStart start) {
  std::string text = utf8FromGbkText(gbkKey);
  if (text.empty()) return {};
  Key key;
  std::size_t i = 0;
  if (text[0] == '[') {
    if (start == KeyStart::nameOnly || !parseBracket(text, i, key)) return {};
  } else if (!parseName(text, i, key)) {
    return {};
  }
  while (i < text.size()) {
    if (text[i] == '.') {
      ++i;
      if (!parseName(text, i, key)) return {};
    } else if (text[i] == '[') {
      if (!parseBracket(text, i, key)) return {};
    } else {
      return {};
    }
  }
  return key;
}

KeyStep indexStep(int index) {
  return {KeyStep::Type::index, std::to_string(index), index};
}

Found step(Arena& arena, Value& from, const KeyStep& step) {
  if (from.isVoid()) return {Reach::unreachable, nullptr};
  if (from.kind == Kind::object) {
    std::size_t position = findMember(arena, from, step.name);
    if (position == npos) return {Reach::missing, nullptr};
    return {Reach::present, &membersOf(from)[position].value};
  }
  if (from.kind == Kind::array) {
    std::optional<std::int64_t> index = elementIndex(step);
    if (!index || *index >= static_cast<std::int64_t>(from.size)) return {Reach::missing, nullptr};
    return {Reach::present, &elementsOf(from)[*index]};
  }
  return {Reach::missing, nullptr};  // a string, a number, true or false
}

Found follow(Arena& arena, Value& root, const Key& key, std::size_t count) {
  Found found{Reach::present, &root};
  for (std::size_t i = 0; i < count; ++i) {
    if (found.reach != Reach::present) return {Reach::unreachable, nullptr};
    found = step(arena, *found.value, key[i]);
  }
  return found;
}

Found follow(Arena& arena, Value& root, const Key& key) { return follow(arena, root, key, key.size()); }

Value* storageSlot(Arena& arena, Value& container, const KeyStep& step) {
  if (container.kind == Kind::object) {
    if (container.size == kMaxSize) return nullptr;
    return &findOrAddMember(arena, container, step.name).value;
  }
  if (container.kind != Kind::array) return nullptr;
  std::optional<std::int64_t> index = elementIndex(step);
  if (!index) return nullptr;  // a name or a negative index on an array: nothing is stored
  auto size = static_cast<std::int64_t>(container.size);
  if (*index >= size) {
    // An absurd index would make the array absurdly long; such a write is refused.
    if (*index >= kMaxGrownLength) return nullptr;
    growArray(arena, container, static_cast<std::size_t>(*index + 1));
  }
  claimElement(container, static_cast<std::size_t>(*index));
  return &elementsOf(container)[*index];
}

}  // namespace script::detail
