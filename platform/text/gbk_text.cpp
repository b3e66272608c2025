#include "platform/text/gbk_text.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Size = std::string_view::size_type;
constexpr Size npos = std::string_view::npos;

// Positions are ints: a match is reported only when its 1-based position fits in one.
constexpr Size kLastReportableStart = static_cast<Size>(INT_MAX) - 1;

// Width of the character whose first byte is `b`. The second byte of a two-byte
// character may lie beyond the end (a lone lead byte); callers bound their loops.
Size charWidth(unsigned char b) { return b >= 0x80 ? 2 : 1; }

unsigned char foldAscii(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b; }

bool isAsciiLetter(unsigned char b) { return foldAscii(b) >= 'a' && foldAscii(b) <= 'z'; }

// The highest start a match may have to fit in `limit` bytes, or npos.
Size lastStart(Size limit, Size length) {
  return length == 0 || length > limit ? npos : limit - length;
}

// The same for a match whose position is given back: it must fit in an int too.
Size lastReportableStart(Size limit, Size length) {
  const Size last = lastStart(limit, length);
  return last == npos ? npos : std::min(last, kLastReportableStart);
}

// Decides whether a character begins at a position, for positions asked in increasing
// order, as stepping from `from` would find. Any byte below 0x80 ends a character (as a
// one-byte character or as a second byte), so the character boundary after the last such
// byte before a position, or else the last boundary proved, begins a run of bytes of
// 0x80 and above that pair up: the position is a boundary when its distance from there
// is even. Each byte is looked at once however many positions are asked.
class Boundaries {
 public:
  Boundaries(std::string_view text, Size from)
      : bytes_(reinterpret_cast<const unsigned char*>(text.data())), proved_(from) {}

  bool startsAt(Size at) {
    const Size ascii = lastAsciiBefore(at);
    const Size base = ascii == npos ? proved_ : ascii + 1;
    const bool starts = ((at - base) & 1) == 0;
    proved_ = starts ? at : at - 1;
    return starts;
  }

 private:
  // The last byte below 0x80 in [proved_, at), or npos; eight bytes at a time.
  Size lastAsciiBefore(Size at) const {
    Size i = at;
    if constexpr (std::endian::native == std::endian::little) {
      while (i - proved_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes_ + i - 8, 8);
        const std::uint64_t ascii = ~word & 0x8080808080808080ULL;
        if (ascii != 0) return i - 8 + static_cast<Size>(63 - std::countl_zero(ascii)) / 8;
        i -= 8;
      }
    }
    while (i > proved_) {
      --i;
      if (bytes_[i] < 0x80) return i;
    }
    return npos;
  }

  const unsigned char* bytes_;
  Size proved_;
};

// Finds where the sought bytes occur in a text (A to Z folded when asked), leaving to a
// caller which occurrences count. Occurrences come from a fast byte search: memmem, or
// for a case-blind search a scan for the first and last sought bytes sixteen positions
// at a time. Work that does not advance the scan (a restarted memmem, bytes compared
// for a candidate) is counted; when it outgrows the text scanned, the rest of the search
// runs as a Knuth-Morris-Pratt scan, which never looks at a byte twice. So every search
// is linear in the text and the sought text, whatever they hold.
class Searcher {
 public:
  Searcher(std::string_view sought, bool ignoreCase) : sought_(sought) {
    if (ignoreCase) {
      for (unsigned char b : sought) fold_ = fold_ || isAsciiLetter(b);
    }
    if (fold_) {
      folded_.resize(sought.size());
      for (Size k = 0; k < sought.size(); ++k)
        folded_[k] = static_cast<char>(foldAscii(static_cast<unsigned char>(sought[k])));
    }
  }

  // The first occurrence starting in [from, last] that `accept` takes, or npos. `accept`
  // is asked about occurrences in increasing order.
  template <typename Accept>
  Size find(std::string_view text, Size from, Size last, Accept accept) {
    const Size m = sought_.size();
    if (m == 0 || last == npos || from > last || last + m > text.size()) return npos;
    Size at = from;
    while (at <= last) {
      if (linearOnly_) return findLinear(text, at, last, accept);
      const Size found = fold_ ? nextFolded(text, at, last) : nextExact(text, at, last);
      if (linearOnly_) {
        at = found;  // gave up there; everything before it is settled
        continue;
      }
      if (found == npos) return npos;
      if (accept(found)) return found;
      at = found + 1;
      if (overBudget(0)) linearOnly_ = true;
    }
    return npos;
  }

 private:
  // Whether the work that did not advance the scan outgrew what was scanned (`more`
  // bytes not yet counted included).
  bool overBudget(Size more) const { return wasted_ > scanned_ + more + 4 * sought_.size() + 4096; }

  Size nextExact(std::string_view text, Size from, Size last) {
    const Size m = sought_.size();
    const void* hit = nullptr;
    if (m == 1) {
      wasted_ += 8;
      hit = std::memchr(text.data() + from, sought_[0], last - from + 1);
    } else {
      wasted_ += m + 64;  // memmem prepares the sought text on every call
      hit = memmem(text.data() + from, last - from + m, sought_.data(), m);
    }
    const Size found =
        hit == nullptr ? npos : static_cast<Size>(static_cast<const char*>(hit) - text.data());
    scanned_ += (found == npos ? last + 1 : found) - from;
    return found;
  }

  bool foldedEqual(const unsigned char* at, Size begin, Size end) {
    wasted_ += end - begin;
    for (Size k = begin; k < end; ++k) {
      if (foldAscii(at[k]) != static_cast<unsigned char>(folded_[k])) return false;
    }
    return true;
  }

  Size nextFolded(std::string_view text, Size from, Size last) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const Size m = sought_.size();
    const unsigned char first = static_cast<unsigned char>(folded_[0]);
    const unsigned char final = static_cast<unsigned char>(folded_[m - 1]);
    Size at = from;
#if defined(__SSE2__)
    // A letter is matched in both cases by setting bit 5 (only A-Z and a-z give a-z).
    const auto matcher = [](unsigned char b) {
      return std::pair{_mm_set1_epi8(static_cast<char>(isAsciiLetter(b) ? 0x20 : 0)),
                       _mm_set1_epi8(static_cast<char>(b))};
    };
    const auto [firstCase, firstByte] = matcher(first);
    const auto [finalCase, finalByte] = matcher(final);
    while (at + 16 <= last + 1) {
      const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + m - 1));
      unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, firstCase), firstByte),
                        _mm_cmpeq_epi8(_mm_or_si128(tail, finalCase), finalByte))));
      while (hits != 0) {
        const Size candidate = at + static_cast<Size>(std::countr_zero(hits));
        const bool equal = !overBudget(candidate - from) &&
                           foldedEqual(bytes + candidate, 1, m > 1 ? m - 1 : 1);
        if (equal || overBudget(candidate - from)) {
          linearOnly_ = !equal;
          scanned_ += candidate - from;
          return candidate;
        }
        hits &= hits - 1;
      }
      at += 16;
    }
#endif
    for (; at <= last; ++at) {
      if (foldAscii(bytes[at]) != first || foldAscii(bytes[at + m - 1]) != final) continue;
      const bool equal = !overBudget(at - from) && foldedEqual(bytes + at, 1, m > 1 ? m - 1 : 1);
      if (equal || overBudget(at - from)) {
        linearOnly_ = !equal;
        scanned_ += at - from;
        return at;
      }
    }
    scanned_ += last + 1 - from;
    return npos;
  }

  template <typename Accept>
  Size findLinear(std::string_view text, Size from, Size last, Accept accept) {
    const std::string_view pattern = fold_ ? std::string_view(folded_) : sought_;
    const Size m = pattern.size();
    if (prefix_.empty()) {
      // prefix_[k]: length of the longest proper prefix of pattern[0..k] that ends there.
      prefix_.assign(m, 0);
      for (Size k = 1, length = 0; k < m;) {
        if (pattern[k] == pattern[length]) {
          prefix_[k++] = ++length;
        } else if (length > 0) {
          length = prefix_[length - 1];
        } else {
          prefix_[k++] = 0;
        }
      }
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    Size matched = 0;
    for (Size i = from; i < last + m; ++i) {
      const char b = static_cast<char>(fold_ ? foldAscii(bytes[i]) : bytes[i]);
      while (matched > 0 && b != pattern[matched]) matched = prefix_[matched - 1];
      if (b == pattern[matched]) ++matched;
      if (matched == m) {
        if (accept(i + 1 - m)) return i + 1 - m;
        matched = prefix_[m - 1];
      }
    }
    return npos;
  }

  std::string_view sought_;
  bool fold_ = false;
  std::string folded_;
  std::vector<Size> prefix_;
  bool linearOnly_ = false;
  Size wasted_ = 0;
  Size scanned_ = 0;
};

// The first occurrence at a character boundary reached by stepping from `from`, starting
// at or before `last`, or npos.
Size findFrom(Searcher& searcher, std::string_view text, Size from, Size last) {
  Boundaries boundaries(text, from);
  return searcher.find(text, from, last, [&](Size at) { return boundaries.startsAt(at); });
}

bool isSpaceAt(std::string_view text, Size i) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  if (b == 0x20) return true;
  return b == 0xA1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA1;
}

}  // namespace

int textLength(std::string_view text) {
  return text.size() > static_cast<Size>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

int findText(std::string_view text, std::string_view sought, std::optional<int> start,
             bool ignoreCase) {
  const Size from = (!start || *start < 1) ? 0 : static_cast<Size>(*start) - 1;
  if (from >= text.size()) return -1;
  if (sought.empty()) return 1;
  Searcher searcher(sought, ignoreCase);
  const Size at = findFrom(searcher, text, from, lastReportableStart(text.size(), sought.size()));
  return at == npos ? -1 : static_cast<int>(at) + 1;
}

int findTextReverse(std::string_view text, std::string_view sought, std::optional<int> start,
                    bool ignoreCase) {
  Size limit = text.size();  // bytes a match must end within
  if (start) {
    if (*start <= 1) return -1;
    if (static_cast<Size>(*start) <= text.size()) limit = static_cast<Size>(*start) - 1;
  }
  // Every occurrence at a boundary stepping from the start, the last one kept.
  Searcher searcher(sought, ignoreCase);
  Boundaries boundaries(text, 0);
  Size found = npos;
  searcher.find(text, 0, lastReportableStart(limit, sought.size()), [&](Size at) {
    if (boundaries.startsAt(at)) found = at;
    return false;
  });
  return found == npos ? -1 : static_cast<int>(found) + 1;
}

GbkText replaceText(std::string_view text, std::string_view sought, std::string_view replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive) {
  const Size from = (!start || *start < 1) ? 0 : static_cast<Size>(*start) - 1;
  if (text.empty() || sought.empty() || from >= text.size() || (count && *count <= 0))
    return GbkText(text);
  long long left = count ? *count : -1;
  GbkText out;
  out.reserve(text.size());
  out.append(text.substr(0, from));
  Searcher searcher(sought, !caseSensitive);
  const Size last = lastStart(text.size(), sought.size());
  Size pos = from;
  while (left != 0) {
    // Each scan steps from where the last replacement ended, whatever byte stands there.
    const Size at = findFrom(searcher, text, pos, last);
    if (at == npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(replacement);
    pos = at + sought.size();
    if (left > 0) --left;
  }
  out.append(text.substr(pos));
  return out;
}

TextArray splitText(std::string_view text, std::optional<std::string_view> separator,
                    std::optional<int> maximum) {
  const std::string_view sep = separator ? *separator : std::string_view(",");
  TextArray fields;
  if (text.empty() || (maximum && *maximum <= 0)) return fields;
  const Size cap = maximum ? static_cast<Size>(*maximum) : static_cast<Size>(-1);
  if (sep.empty()) {
    fields.emplace_back(text);
    return fields;
  }
  Searcher searcher(sep, false);
  const Size last = lastStart(text.size(), sep.size());
  Size pos = 0;
  while (fields.size() < cap) {
    const Size at = findFrom(searcher, text, pos, last);
    if (at == std::string_view::npos) {
      if (pos < text.size()) fields.emplace_back(text.substr(pos));  // an empty last field is dropped
      break;
    }
    fields.emplace_back(text.substr(pos, at - pos));
    pos = at + sep.size();
  }
  return fields;
}

int compareText(std::string_view a, std::string_view b, bool caseSensitive) {
  const Size n = std::min(a.size(), b.size());
  for (Size i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      x = foldAscii(x);
      y = foldAscii(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

GbkText textLeft(std::string_view text, int count) {
  if (count <= 0) return {};
  return GbkText(text.substr(0, static_cast<Size>(count)));
}

GbkText textRight(std::string_view text, int count) {
  if (count <= 0) return {};
  const Size n = std::min(static_cast<Size>(count), text.size());
  return GbkText(text.substr(text.size() - n));
}

GbkText textMid(std::string_view text, int start, int count) {
  if (count <= 0 || start < 1 || static_cast<Size>(start) > text.size()) return {};
  return GbkText(text.substr(static_cast<Size>(start) - 1, static_cast<Size>(count)));
}

GbkText trimSpaces(std::string_view text) {
  Size begin = 0;
  while (begin < text.size() && isSpaceAt(text, begin))
    begin += static_cast<unsigned char>(text[begin]) == 0x20 ? 1 : 2;
  // The end is found by stepping forward, so a trailing A1 A1 is only taken as a space
  // when it is a whole character.
  Size end = begin;
  for (Size i = begin; i < text.size();) {
    const bool space = isSpaceAt(text, i);
    i = std::min(text.size(), i + charWidth(static_cast<unsigned char>(text[i])));
    if (!space) end = i;
  }
  return GbkText(text.substr(begin, end - begin));
}

GbkText lowerText(std::string_view text) {
  GbkText out(text);
  for (Size i = 0; i < out.size(); i += charWidth(static_cast<unsigned char>(out[i])))
    out[i] = static_cast<char>(foldAscii(static_cast<unsigned char>(out[i])));
  return out;
}

GbkText toText(int value) { return std::to_string(value); }

GbkText toText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.13g", value);
  return buffer;
}

GbkText toText(const ByteArray& bytes) {
  if (bytes.empty()) return {};
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  return GbkText(data, strnlen(data, bytes.size()));
}

ByteArray textToBytes(std::string_view text) { return ByteArray(text.begin(), text.end()); }
