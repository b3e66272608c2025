/*
 * Converts text between UTF-8 and UTF-16 and runs both sides of the comparison. runNode turns
 * every Case into JSON through caseJson and sends the whole array to the node script in one run,
 * then parses the reply. runLayer builds one "VBScript.RegExp" object per case and runs Execute
 * and Replace on it. It reports the result in the same JSON shape as node, so the two can be
 * compared with ==. Texts go to the COM object as wide strings made by utf16 and come back through
 * utf8.
 */
#include "com_regexp_oracle.h"

#include <optional>

#include "platform/com/com_object.h"
#include "tests/support/node_script.h"

namespace regexp_oracle {

using nlohmann::json;

// Decodes by the lead byte: below 0x80 is one byte, below 0xE0 two, below 0xF0 three, anything
// else four. 0x3F >> extra keeps the payload bits of the lead byte. For "中" (E4 B8 AD), extra is
// 2, c starts at 4, then becomes 0x138, then 0x4E2D.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    // A sequence cut short by the end of the input keeps only the bytes present; i then steps past
    // the end, which ends the loop.
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    i += extra + 1;
    // Above the BMP a surrogate pair is written. For U+1F600, the subtraction leaves 0xF600, which
    // gives 0xD83D and then 0xDE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A high surrogate is joined only when a low one follows it. Any other unit is encoded alone
    // as a three-byte sequence. For example, 0xD83D 0xDE00 joins to 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

json caseJson(const Case& c) {
  return {{"pattern", c.pattern}, {"subject", c.subject}, {"ignoreCase", c.ignoreCase},
          {"multiline", c.multiline}, {"global", c.global}, {"replacement", c.replacement}};
}

std::filesystem::path nodePath() { return node_script::nodePath(); }

json runNode(const std::vector<Case>& cases) {
  json all = json::array();
  for (const Case& c : cases) all.push_back(caseJson(c));
  const std::optional<std::string> output = node_script::run(REGEXP_ORACLE_SCRIPT, all.dump());
  // A failed node run becomes null. Output that cannot be parsed becomes a discarded value,
  // because exceptions are turned off. runRandomCases rejects both through its is_array check.
  if (!output) return nullptr;
  return json::parse(*output, nullptr, false);
}

json runLayer(const Case& c) {
  ComObjectHolder re;
  if (!comCreate(re, "VBScript.RegExp")) return {{"error", true}};
  comSetProperty(re, "Pattern", VariantValue::fromWide(utf16(c.pattern)));
  comSetProperty(re, "IgnoreCase", c.ignoreCase);
  comSetProperty(re, "Multiline", c.multiline);
  comSetProperty(re, "Global", c.global);
  const VariantValue subject = VariantValue::fromWide(utf16(c.subject));
  ComObjectHolder matches = comCallObject(re, "Execute", subject);
  // An empty collection means the object refused the pattern or the call. The case then reports
  // only the error flag, the same shape node gives for a refusal.
  if (comIsEmpty(matches)) return {{"error", true}};
  auto text = [](const VariantValue& v) { return utf8(v.toWide().value_or(u"")); };
  json list = json::array();
  const int count = comGetInt(matches, "Count");
  for (int i = 0; i < count; ++i) {
    ComObjectHolder item = comGetObject(matches, "Item", i);
    ComObjectHolder groups = comGetObject(item, "SubMatches");
    json groupList = json::array();
    for (int g = 0, n = comGetInt(groups, "Count"); g < n; ++g) {
      VariantValue v = comGetVariant(groups, "Item", g);
      // An empty variant marks a group that took no part and becomes null. A group that matched
      // the empty text gives "" instead.
      groupList.push_back(v.isEmpty() ? json(nullptr) : json(text(v)));
    }
    list.push_back({{"value", text(comGetVariant(item, "Value"))},
                    {"index", comGetInt(item, "FirstIndex")},
                    {"groups", groupList}});
  }
  const VariantValue replaced = comCallVariant(re, "Replace", subject,
                                               VariantValue::fromWide(utf16(c.replacement)));
  return {{"error", false}, {"matches", list}, {"replaced", text(replaced)}};
}

}  // namespace regexp_oracle
