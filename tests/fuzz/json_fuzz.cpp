// Input: a JSON text, then keys, separated by bytes 0x01. The text is parsed, written
// out and read back; every key is followed by each reading operation and then used for
// writes on a copy.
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
