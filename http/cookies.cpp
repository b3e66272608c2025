/*
 * Merges cookie texts so that a newer entry replaces an older one of the same name. Sets of names
 * and of whole fields stand in for repeated list searches. cookieName decides identity for the
 * merge, and exact text decides it for joinUnique.
 */
#include "http/cookies.h"

#include <string_view>
#include <unordered_set>

namespace {

constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
constexpr std::string_view kDeletedTail = "=deleted";

GbkText withoutSpaces(const GbkText& text) {
  return replaceText(replaceText(text, " ", "", {}, {}, true), kFullWidthSpace, "", {}, {}, true);
}

bool isDeleted(const GbkText& entry) {
  return entry.size() >= kDeletedTail.size() &&
         std::string_view(entry).substr(entry.size() - kDeletedTail.size()) == kDeletedTail;
}

}  // namespace

GbkText mergeCookies(GbkText* cookies, GbkText* newCookies) {
  GbkText ownCookies;
  GbkText ownNew;
  // A null argument points at a local, so the same steps run whether or not the caller wants that
  // value back.
  if (cookies == nullptr) cookies = &ownCookies;
  if (newCookies == nullptr) newCookies = &ownNew;

  *cookies = withoutSpaces(*cookies);
  *newCookies = withoutSpaces(*newCookies);

  // Names are kept in a set as well, so a long cookie text merges in linear time; the
  // outcome is that of hasCookieName over the growing list.
  TextArray merged = splitText(*newCookies, ";");
  std::unordered_set<GbkText> names;
  // New entries are named first, so an old entry survives only when no new one shares its name:
  // old "a=1; b=2" with new "b=3" merges to "b=3; a=1".
  for (const GbkText& entry : merged) names.insert(cookieName(entry));
  for (GbkText& old : splitText(*cookies, ";")) {
    if (names.insert(cookieName(old)).second) merged.push_back(std::move(old));
  }

  GbkText text;
  for (const GbkText& entry : merged) {
    // Deleted entries are dropped only after naming, so a new "b=deleted" still hides an old
    // "b=2".
    if (isDeleted(entry)) continue;
    text += entry;
    text += "; ";
  }
  if (!text.empty()) text.resize(text.size() - 2);

  *cookies = joinUnique(text, "; ");
  return *cookies;
}

GbkText cookieName(const GbkText& entry) {
  // For "sid=7" the "=" is at 1-based position 4, so the name is the first three bytes, "sid".
  const int p = findText(entry, "=", 1, false);
  return trimSpaces(p == -1 ? entry : textLeft(entry, p - 1));
}

bool hasCookieName(const TextArray& entries, const GbkText& name) {
  for (const GbkText& entry : entries) {
    if (textEquals(cookieName(entry), name)) return true;
  }
  return false;
}

GbkText joinUnique(const GbkText& text, const GbkText& separator) {
  // A set stands in for indexOfText over the fields taken so far: same outcome, linear time.
  std::unordered_set<GbkText> taken;
  GbkText result;
  for (GbkText& field : splitText(text, separator)) {
    if (!taken.insert(field).second) continue;
    result += field;
    result += separator;
  }
  if (!result.empty()) result.resize(result.size() - separator.size());
  return result;
}

int indexOfText(const TextArray& list, const GbkText& text) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (textEquals(list[i], text)) return static_cast<int>(i) + 1;
  }
  return -1;
}
