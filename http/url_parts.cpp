/*
 * Splits a URL into host, port and path, and reads header values, working on GBK text through
 * 1-based find and cut helpers. urlHost lowers the URL and picks one of two host rules; the
 * level-counting rule walks back over the dots with DotsBefore. urlPort and urlPath build on
 * urlHost, and urlPort turns full-width digits into ASCII before reading them.
 */
#include "http/url_parts.h"

#include <climits>
#include <vector>

#include "http/code_page_text.h"

namespace {

bool endsWith(const GbkText& text, char c) { return !text.empty() && text.back() == c; }

bool contains(const GbkText& text, const GbkText& sought) {
  return findText(text, sought, 1, false) != -1;
}

// Full-width digits and signs (A3 B0..A3 B9, A3 AB, A3 AD) become their ASCII forms.
GbkText asciiDigits(const GbkText& text) {
  GbkText out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Bytes below 0x80 stand alone; any other lead takes its trail byte with it, so a trail byte
    // is never read as a lead, and a lone lead at the end is copied as it is.
    if (lead < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    if (i + 1 >= text.size()) {
      out.push_back(text[i++]);
      continue;
    }
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    if (lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9) {
      out.push_back(static_cast<char>('0' + (trail - 0xB0)));
    } else if (lead == 0xA3 && (trail == 0xAB || trail == 0xAD)) {
      out.push_back(trail == 0xAB ? '+' : '-');
    } else {
      out.append(text, i, 2);
    }
    i += 2;
  }
  return out;
}

// Leading white space, an optional sign and the decimal digits after it; 0 without
// digits. Out-of-range values saturate.
int readInteger(const GbkText& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 keeps the sum from overflowing and lets "-2147483648" and longer
    // negatives give INT_MIN, while positives stop at INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

GbkText hostWithoutLevels(GbkText text, bool rootDomainOnly) {
  if (!endsWith(text, '/')) text += '/';
  if (textLeft(text, 8) == "https://") {
    text = textBetween(text, "https://", "/");
  } else {
    if (!contains(text, "http://")) text = "http://" + text;
    text = textBetween(text, "http://", "/");
  }
  if (rootDomainOnly) {
    const TextArray labels = splitText(text, ".");
    // With fewer than two labels the host is kept whole.
    if (labels.size() >= 2) text = labels[labels.size() - 2] + "." + labels.back();
  }
  return text;
}

// The dots of a text at character boundaries, found once, so that each "last dot wholly
// before position s" is a step back through a list rather than a search of the text:
// with a large `levels` the steps are as many as the dots.
class DotsBefore {
 public:
  explicit DotsBefore(const GbkText& text) {
    for (int p = findText(text, ".", 1, false); p != -1; p = findText(text, ".", p + 1, false))
      dots_.push_back(p);
  }
  // findTextReverse(text, ".", s), for positions s asked in non-increasing order.
  int operator()(int s) {
    if (s <= 1) return -1;
    while (!dots_.empty() && dots_.back() >= s) dots_.pop_back();
    return dots_.empty() ? -1 : dots_.back();
  }

 private:
  std::vector<int> dots_;
};

GbkText hostWithLevels(GbkText text, bool rootDomainOnly, int levels) {
  text = replaceText(text, "http://", "", {}, {}, true);
  text = replaceText(text, "https://", "", {}, {}, true);
  const int slash = findText(text, "/", 1, false);
  if (slash != -1) text = textLeft(text, slash - 1);
  const int length = textLength(text);
  DotsBefore dotBefore(text);
  int s = length;
  // For "a.b.example.com" (15 bytes, dots at 2, 4 and 12) with levels 1, s becomes 12 and d1 is 4.
  // rootDomainOnly then gives the last 11 bytes, "example.com"; otherwise d2 is 2 and the last 13
  // bytes, "b.example.com", are returned.
  for (int i = 0; i < levels && s != -1; ++i) s = dotBefore(s);
  const int d1 = dotBefore(s);
  if (rootDomainOnly) return d1 == -1 ? text : textRight(text, length - d1);
  if (d1 == -1) return text;
  const int d2 = dotBefore(d1);
  return d2 == -1 ? text : textRight(text, length - d2);
}

}  // namespace

GbkText urlHost(const GbkText& url, std::optional<bool> rootDomainOnly,
                std::optional<bool> keepPort, std::optional<int> levels) {
  const GbkText lowered = lowerText(url);
  const bool root = rootDomainOnly.value_or(false);
  GbkText host = levels ? hostWithLevels(lowered, root, *levels) : hostWithoutLevels(lowered, root);
  if (keepPort.value_or(false)) return host;
  const int colon = findText(host, ":", 1, false);
  return colon == -1 ? host : textLeft(host, colon - 1);
}

int urlPort(const GbkText& url) {
  const GbkText host = urlHost(url, {}, true);
  const int colon = findTextReverse(host, ":", {}, false);
  if (colon != -1) return readInteger(asciiDigits(textRight(host, textLength(host) - colon)));
  return lowerText(textLeft(url, 5)) == "https" ? 443 : 80;
}

GbkText urlPath(const GbkText& url) { return urlPathAfter(url, urlHost(url)); }

GbkText urlPathAfter(const GbkText& url, const GbkText& host) {
  const int a = findText(url, host, 1, true);
  const int b = findText(url, "/", a, false);
  if (b <= 0) return "/";
  return textMid(url, b, textLength(url) - b + 1);
}

GbkText headerValue(const GbkText& headerLine) {
  const int p = findText(headerLine, ":", 1, false);
  if (p == -1) return {};
  // For "Location: /x" the colon is at 9, leaving " /x", which is trimmed to "/x".
  return trimSpaces(textRight(headerLine, textLength(headerLine) - p));
}
