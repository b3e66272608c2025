// Input: a JSON text, then keys, separated by bytes 0x01. The text is parsed, written
// out and read back; every key is followed by each reading operation and then used for
// writes on a copy. Whether the text reads as a value is checked against a plain
// recursive reading of the ECMA-404 grammar.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/code_page.h"
#include "script/detail/json_text.h"
#include "script/script_json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// ECMA-404 as it is written, recursively, for UTF-8 text.
class Grammar {
 public:
  explicit Grammar(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // 'V' one value, 'B' blank, 'E' anything else; '?' nested too deep to tell here.
  char judge() {
    space();
    if (p_ == end_) return 'B';
    bool read = value();
    if (tooDeep_) return '?';
    if (!read) return 'E';
    space();
    return p_ == end_ ? 'V' : 'E';
  }

 private:
  bool at(char c) const { return p_ < end_ && *p_ == c; }
  bool digit() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }
  void space() {
    while (at(' ') || at('\t') || at('\n') || at('\r')) ++p_;
  }
  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }
  bool value() {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
      case '[': {
        if (++depth_ > kMaxDepth) {
          tooDeep_ = true;
          return false;
        }
        bool read = *p_ == '{' ? object() : array();
        --depth_;
        return read;
      }
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }
  bool object() {
    ++p_;
    space();
    if (at('}')) return ++p_, true;
    for (;;) {
      if (!at('"') || !string()) return false;
      space();
      if (!at(':')) return false;
      ++p_;
      space();
      if (!value()) return false;
      space();
      if (at('}')) return ++p_, true;
      if (!at(',')) return false;
      ++p_;
      space();
    }
  }
  bool array() {
    ++p_;
    space();
    if (at(']')) return ++p_, true;
    for (;;) {
      if (!value()) return false;
      space();
      if (at(']')) return ++p_, true;
      if (!at(',')) return false;
      ++p_;
      space();
    }
  }
  bool string() {
    ++p_;
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_++);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (p_ == end_) return false;
      char escape = *p_++;
      if (escape == 'u') {
        for (int k = 0; k < 4; ++k, ++p_) {
          if (p_ == end_ || !std::isxdigit(static_cast<unsigned char>(*p_))) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool number() {
    if (at('-')) ++p_;
    if (at('0')) {
      ++p_;
    } else if (digit()) {
      while (digit()) ++p_;
    } else {
      return false;
    }
    if (at('.')) {
      ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    if (at('e') || at('E')) {
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    return true;
  }

  static constexpr int kMaxDepth = 2000;  // the stack of this check, not of the reader
  const char* p_;
  const char* end_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

std::vector<std::string_view> splitParts(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() < 8) {
    std::size_t end = input.find('\x01', start);
    parts.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = splitParts(input);

  // Converting stretch by stretch gives what converting the whole text gives.
  std::string_view whole = parts[0].substr(0, parts[0].find('\0'));
  std::string utf8 = utf8FromGbk(whole);
  check(script::detail::utf8FromGbkText(whole) == utf8);
  check(script::detail::gbkFromTreeText(utf8) == gbkFromUtf8(utf8));

  // The reader takes exactly the texts of the grammar.
  {
    namespace detail = script::detail;
    detail::Arena arena;
    detail::Value value;
    detail::ReadOutcome outcome = detail::readJson(utf8, arena, value);
    char expected = Grammar(utf8).judge();
    if (expected != '?') {
      check(outcome == (expected == 'V'   ? detail::ReadOutcome::value
                        : expected == 'B' ? detail::ReadOutcome::empty
                                          : detail::ReadOutcome::notJson));
    }

    // Reading the GBK text itself gives what reading it converted gives, and writes the
    // same texts, in UTF-8 and in GBK.
    detail::Value fromGbk;
    check(detail::readGbkJson(parts[0], arena, fromGbk) == outcome);
    if (outcome == detail::ReadOutcome::value) {
      std::string written, writtenFromGbk, gbkWritten;
      detail::writeJson(value, written);
      detail::writeJson(fromGbk, writtenFromGbk);
      detail::writeGbkJson(fromGbk, gbkWritten);
      check(written == writtenFromGbk);
      check(gbkWritten == detail::gbkFromTreeText(written));
      detail::release(arena, value);
      detail::release(arena, fromGbk);
    }
  }

  ScriptJson json;
  bool parsed = json.jsonParse(parts[0]);
  GbkText text = json.jsonStringify();
  // A failed parse leaves null or no value; a number too large reads as infinity, "null".
  check(parsed ? !text.empty() : (text.empty() || text == "null"));

  // What was written reads back to the same text.
  ScriptJson again;
  again.jsonParse(text);
  check(again.jsonStringify() == text);

  ScriptJson copy = json.jsonCopy();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view key = parts[i];
    GbkText asJson = json.jsonGetText(key, true);
    GbkText plain = json.jsonGetText(key);
    int type = json.jsonTypeOf(key);
    bool has = json.jsonHas(key);
    check(type >= -1 && type <= 6 && type != 1 && type != 3);
    check(!has || !json.jsonGetJson(key).empty());
    (void)json.jsonGetNumber(key);
    TextArray names;
    int count = json.jsonMemberNames(&names, key);
    check(count == static_cast<int>(names.size()));
    check(json.jsonCount(key) >= 0);
    ScriptJson object = json.jsonGetObject(key);
    check(object.jsonStringify() == (asJson.empty() ? "" : asJson));
    (void)json.jsonElementText(static_cast<int>(i) - 2, key, true);
    (void)plain;

    copy.jsonSetText(key, parts[0], i % 2 == 0);
    copy.jsonSetJson(key, parts[i - 1]);
    copy.jsonPush(key, key, i % 3 == 0);
    copy.jsonSetElement(static_cast<int>(i) * 3 - 4, key, i % 2 == 1);
    if (i % 4 == 0) copy.jsonRemoveAt(-static_cast<int>(i));
  }
  GbkText changed = copy.jsonStringify();
  check(json.jsonStringify() == changed);  // a copy shares the document
  return 0;
}
