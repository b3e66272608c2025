// The text layer on arbitrary bytes: the text operations against their plain reference,
// code page 936 and UTF-8 both ways, cookie merging against its list-based definition,
// and the URL parts (urlHost with levels against one reverse search per level).
//
// Input: one byte of flags, one byte for a start position, then the text, a zero byte
// and the sought text (zero bytes never stand inside a GbkText).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/cookies.h"
#include "http/url_parts.h"
#include "platform/codepage/code_page.h"
#include "platform/text/gbk_text.h"
#include "tests/fuzz/gbk_text_reference.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// What GBK -> UTF-16 -> GBK gives: every character the text rules see, whole, where it
// is a code; "?" where it is not (U+FFFD has no GBK form).
std::string expectedRoundTrip(std::string_view gbk) {
  std::string out;
  for (size_t i = 0; i < gbk.size();) {
    const auto lead = static_cast<unsigned char>(gbk[i]);
    if (lead < 0x80) {
      out.push_back(gbk[i++]);
      continue;
    }
    const bool pair = i + 1 < gbk.size() && gbk[i + 1] != 0;
    const auto trail = pair ? static_cast<unsigned char>(gbk[i + 1]) : 0;
    const bool code =
        pair && lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
    out += code ? std::string(gbk.substr(i, 2)) : "?";
    i += pair ? 2 : 1;
  }
  return out;
}

void codePages(std::string_view gbk) {
  const std::u16string units = gbkToUtf16(gbk);
  check(utf16ToGbk(units) == expectedRoundTrip(gbk));
  check(utf8FromGbk(gbk) == [&] {
    std::string viaUnits;
    for (char16_t u : units) {
      if (u < 0x80)
        viaUnits.push_back(static_cast<char>(u));
      else if (u < 0x800)
        viaUnits += {static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))};
      else
        viaUnits += {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F))};
    }
    return viaUnits;
  }());
  check(gbkFromUtf8(utf8FromGbk(gbk)) == expectedRoundTrip(gbk));
  if (!gbk.empty() && gbk.size() < 1u << 20) {
    // The size query and the conversion agree, in both calls and both code pages.
    const int length = static_cast<int>(gbk.size());
    for (unsigned codePage : {kCodePageGbk, kCodePageUtf8}) {
      const int n = multiByteToWideChar(codePage, 0, gbk.data(), length, nullptr, 0);
      std::u16string buffer(static_cast<size_t>(n), u'\0');
      check(n > 0 && multiByteToWideChar(codePage, 0, gbk.data(), length, buffer.data(), n) == n);
      const int m = wideCharToMultiByte(codePage, 0, buffer.data(), n, nullptr, 0);
      std::string back(static_cast<size_t>(m), '\0');
      check(m > 0 && wideCharToMultiByte(codePage, 0, buffer.data(), n, back.data(), m) == m);
      if (codePage == kCodePageGbk) check(buffer == units && back == expectedRoundTrip(gbk));
    }
  }
}

void textOperations(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  check(findText(text, sought, start, ignoreCase) ==
        reference::find(text, sought, start, ignoreCase));
  const int limit = start <= 0 ? static_cast<int>(text.size()) + 1 : start;
  check(findTextReverse(text, sought, limit, ignoreCase) ==
        reference::findReverse(text, sought, limit, ignoreCase));
  check(replaceText(text, sought, "<>", start, {}, !ignoreCase) ==
        reference::replace(text, sought, "<>", start, !ignoreCase));
  check(splitText(text, sought) == reference::split(text, sought));
  const GbkText lowered = lowerText(text);
  check(lowered.size() == text.size());
  const GbkText trimmed = trimSpaces(text);
  check(trimmed.size() <= text.size());
}

// joinUnique through indexOfText, which it stands in for.
GbkText joinUniqueByLists(const GbkText& text, const GbkText& separator) {
  TextArray kept;
  for (const GbkText& field : splitText(text, separator)) {
    if (indexOfText(kept, field) == -1) kept.push_back(field);
  }
  GbkText joined;
  for (size_t i = 0; i < kept.size(); ++i) joined += (i == 0 ? "" : separator) + kept[i];
  return joined;
}

// The merge through hasCookieName over the growing list, which its name set stands in for.
GbkText mergeByLists(GbkText cookies, GbkText newCookies) {
  const auto withoutSpaces = [](const GbkText& t) {
    return replaceText(replaceText(t, " ", "", {}, {}, true), "\xA1\xA1", "", {}, {}, true);
  };
  TextArray merged = splitText(withoutSpaces(newCookies), ";");
  for (const GbkText& old : splitText(withoutSpaces(cookies), ";")) {
    if (!hasCookieName(merged, cookieName(old))) merged.push_back(old);
  }
  GbkText text;
  bool first = true;
  for (const GbkText& entry : merged) {
    const bool deleted =
        entry.size() >= 8 && std::string_view(entry).substr(entry.size() - 8) == "=deleted";
    if (deleted) continue;
    text += (first ? "" : "; ") + entry;
    first = false;
  }
  return joinUniqueByLists(text, "; ");
}

void cookiesAndUrls(const std::string& text, const std::string& other, int number) {
  GbkText cookies = text;
  GbkText fresh = other;
  const GbkText merged = mergeCookies(&cookies, &fresh);
  check(merged == cookies);
  check(merged == mergeByLists(text, other));
  check(joinUnique(text, other) == joinUniqueByLists(text, other));

  for (const bool root : {false, true}) {
    for (const bool port : {false, true}) {
      urlHost(text, root, port);
      const GbkText withLevels = urlHost(text, root, port, number);
      // The steps with levels as written: one reverse search per level.
      GbkText host = replaceText(lowerText(text), "http://", "", {}, {}, true);
      host = replaceText(host, "https://", "", {}, {}, true);
      const int slash = findText(host, "/");
      if (slash != -1) host = textLeft(host, slash - 1);
      const int length = textLength(host);
      int s = length;
      for (int i = 0; i < number && s != -1; ++i) s = findTextReverse(host, ".", s);
      const int d1 = findTextReverse(host, ".", s);
      if (root) {
        if (d1 != -1) host = textRight(host, length - d1);
      } else if (d1 != -1) {
        const int d2 = findTextReverse(host, ".", d1);
        if (d2 != -1) host = textRight(host, length - d2);
      }
      if (!port) {
        const int colon = findText(host, ":");
        if (colon != -1) host = textLeft(host, colon - 1);
      }
      check(withLevels == host);
    }
  }
  urlPort(text);
  urlPath(text);
  headerValue(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const int start = static_cast<int>(data[1]) - 2;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t split = rest.find('\0');
  const std::string text(rest.substr(0, split));
  const std::string sought(split == std::string_view::npos ? std::string_view()
                                                           : rest.substr(split + 1));

  codePages(rest);
  textOperations(text, sought, start, (flags & 1) != 0);
  textOperations(sought, text.substr(0, flags % 8), start, (flags & 2) != 0);
  cookiesAndUrls(text, sought, static_cast<int>(flags >> 2) - 4);
  return 0;
}
