#include <clocale>
#include <cwctype>
#include <locale.h>

#include "script/detail/json_key.h"
#include "script/detail/json_text.h"

namespace script::detail {

namespace {

constexpr std::int64_t kIndexCeiling = std::int64_t{1} << 53;

// Letters beyond ASCII (Chinese characters among them) are told by the C library's
// Unicode tables, read from a locale of our own so the program's locale does not matter.
locale_t unicodeLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

// Without the Unicode tables: every character outside the usual punctuation blocks.
bool roughLetter(char32_t cp) {
  return !(cp < 0xC0 || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x2BFF) ||
           (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xD800 && cp <= 0xDFFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF0F) ||
           (cp >= 0xFF1A && cp <= 0xFF20) || (cp >= 0xFF3B && cp <= 0xFF40) ||
           (cp >= 0xFF5B && cp <= 0xFF65) || cp >= 0xFFF0);
}

bool isNameStart(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_' || cp == '$';
  }
  if (locale_t locale = unicodeLocale()) return iswalpha_l(static_cast<wint_t>(cp), locale);
  return roughLetter(cp);
}

bool isNamePart(char32_t cp) {
  if (cp < 0x80) return isNameStart(cp) || (cp >= '0' && cp <= '9');
  if (locale_t locale = unicodeLocale()) return iswalnum_l(static_cast<wint_t>(cp), locale);
  return roughLetter(cp);
}

// One character of well-formed UTF-8 (what utf8FromGbkText gives).
char32_t nextChar(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) -> char32_t {
    return at < text.size() ? static_cast<unsigned char>(text[at]) & 0x3F : 0;
  };
  auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if (lead < 0xE0) {
    char32_t cp = ((lead & 0x1F) << 6) | byte(i + 1);
    i += 2;
    return cp;
  }
  if (lead < 0xF0) {
    char32_t cp = ((lead & 0x0F) << 12) | (byte(i + 1) << 6) | byte(i + 2);
    i += 3;
    return cp;
  }
  char32_t cp = ((lead & 0x07) << 18) | (byte(i + 1) << 12) | (byte(i + 2) << 6) | byte(i + 3);
  i += 4;
  return cp;
}

bool parseName(std::string_view text, std::size_t& i, Key& key) {
  std::size_t start = i;
  if (i >= text.size() || !isNameStart(nextChar(text, i))) return false;
  while (i < text.size()) {
    std::size_t before = i;
    if (!isNamePart(nextChar(text, i))) {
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

Found step(Value& from, const KeyStep& step) {
  if (from.isVoid()) return {Reach::unreachable, nullptr};
  if (from.kind() == Kind::object) {
    Object& object = from.object();
    std::size_t position = object.find(step.name);
    if (position == Object::npos) return {Reach::missing, nullptr};
    return {Reach::present, &object.members[position].value};
  }
  if (from.kind() == Kind::array) {
    auto& elements = from.array().elements;
    std::optional<std::int64_t> index = elementIndex(step);
    if (!index || *index >= static_cast<std::int64_t>(elements.size())) {
      return {Reach::missing, nullptr};
    }
    return {Reach::present, &elements[static_cast<std::size_t>(*index)]};
  }
  return {Reach::missing, nullptr};  // a string, a number, true or false
}

Found follow(Value& root, const Key& key, std::size_t count) {
  Found found{Reach::present, &root};
  for (std::size_t i = 0; i < count; ++i) {
    if (found.reach != Reach::present) return {Reach::unreachable, nullptr};
    found = step(*found.value, key[i]);
  }
  return found;
}

Found follow(Value& root, const Key& key) { return follow(root, key, key.size()); }

Value* storageSlot(Value& container, const KeyStep& step) {
  if (container.kind() == Kind::object) return &container.object().findOrAdd(step.name).value;
  if (container.kind() != Kind::array) return nullptr;
  std::optional<std::int64_t> index = elementIndex(step);
  if (!index) return nullptr;  // a name or a negative index on an array: nothing is stored
  auto& elements = container.array().elements;
  auto size = static_cast<std::int64_t>(elements.size());
  if (*index >= size) {
    // An absurd index would make the array absurdly long; such a write is refused.
    if (*index - size > kMaxGapsPerWrite) return nullptr;
    elements.reserve(static_cast<std::size_t>(*index + 1));
    while (static_cast<std::int64_t>(elements.size()) <= *index) elements.emplace_back(Kind::gap);
  }
  return &elements[static_cast<std::size_t>(*index)];
}

}  // namespace script::detail
