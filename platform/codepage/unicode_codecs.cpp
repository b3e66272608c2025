#include "platform/codepage/unicode_codecs.h"

#include "platform/codepage/gbk_tables.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace codepage_detail {
namespace {

constexpr char16_t kReplacementChar = 0xFFFD;
using Byte = unsigned char;

// How a codec pass writes: not at all (it counts), into a buffer of exactly the output's
// size, or into one with room for a unit per input byte (or two bytes per input unit),
// where whole blocks may be stored past the end of a run and written over afterwards.
enum class Write { none, exact, slack };

// Copies the run of ASCII bytes at the start of `p` (n bytes) widened to out[o...] and
// gives its length. Texts are mostly ASCII runs (markup, headers, JSON), so they go 16
// bytes at a time.
template <Write kWrite>
std::size_t widenAscii(const Byte* p, std::size_t n, char16_t* out, std::size_t o) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high == 0 || kWrite == Write::slack) {
      if constexpr (kWrite != Write::none) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + i + 8), _mm_unpackhi_epi8(v, zero));
      }
    }
    if (high != 0) {
      const std::size_t k = static_cast<std::size_t>(std::countr_zero(high));
      if constexpr (kWrite == Write::exact)
        for (std::size_t j = 0; j < k; ++j) out[o + i + j] = p[i + j];
      return i + k;
    }
    i += 16;
  }
#endif
  for (; i < n && p[i] < 0x80; ++i) {
    if constexpr (kWrite != Write::none) out[o + i] = p[i];
  }
  return i;
}

// The run of units below 0x80 at the start of `u` (n units), narrowed to out[o...]; gives
// its length.
template <Write kWrite>
std::size_t narrowAscii(const char16_t* u, std::size_t n, char* out, std::size_t o) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 8));
    // Two mask bits per unit, set for a unit below 0x80.
    const unsigned ascii =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero))) |
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, high), zero)))
            << 16;
    if (ascii == 0xFFFFFFFFu || kWrite == Write::slack) {
      if constexpr (kWrite != Write::none) {
        // packus saturates a unit of 0x100 and above, but those bytes are written over.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + i), _mm_packus_epi16(a, b));
      }
    }
    if (ascii != 0xFFFFFFFFu) {
      const std::size_t k = static_cast<std::size_t>(std::countr_one(ascii)) / 2;
      if constexpr (kWrite == Write::exact)
        for (std::size_t j = 0; j < k; ++j) out[o + i + j] = static_cast<char>(u[i + j]);
      return i + k;
    }
    i += 16;
  }
#endif
  for (; i < n && u[i] < 0x80; ++i) {
    if constexpr (kWrite != Write::none) out[o + i] = static_cast<char>(u[i]);
  }
  return i;
}

// The GBK decoder. With kWithin the buffer of `room` units may be too small: it writes no
// further and gives kTooSmall when the output does not fit; without, the room is one
// unit per input byte and ASCII goes a whole block at a time.
template <bool kWithin>
std::size_t gbkDecode(std::string_view in, char16_t* out, std::size_t room) {
  const auto* p = reinterpret_cast<const Byte*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    if (kWithin && o == room) return kTooSmall;
    if (p[i] < 0x80) {
      // Whole blocks may be stored past the run, but not past the room given as the limit.
      const std::size_t k = widenAscii<Write::slack>(p + i, kWithin ? std::min(n - i, room - o) : n - i, out, o);
      i += k;
      o += k;
      continue;
    }
    // A run of two-byte characters: one lookup each, U+FFFD where the pair is no code.
    for (; i + 1 < n && p[i] >= 0x80 && p[i + 1] != 0 && (!kWithin || o < room); i += 2, ++o) {
      out[o] = kGbkDecode[(p[i] - 0x80) << 8 | p[i + 1]];
    }
    // A lead byte at the end, or before a zero byte, which is never taken as a trail.
    if (i < n && p[i] >= 0x80 && (i + 1 == n || p[i + 1] == 0) && (!kWithin || o < room)) {
      out[o++] = kReplacementChar;
      ++i;
    }
  }
  return o;
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

// The GBK encoder, with or without a check of the room as for the decoder; without, the
// room is two bytes per unit.
template <bool kWithin>
std::size_t gbkEncode(std::u16string_view in, char* out, std::size_t room) {
  const char16_t* u = in.data();
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    if (kWithin && o == room) return kTooSmall;
    const char16_t unit = u[i];
    if (unit < 0x80) {
      const std::size_t k = narrowAscii<Write::slack>(u + i, kWithin ? std::min(n - i, room - o) : n - i, out, o);
      i += k;
      o += k;
      continue;
    }
    const std::uint16_t code = kGbkEncode[unit];
    if (code != 0) {
      if (kWithin && room - o < 2) return kTooSmall;
      out[o] = static_cast<char>(code >> 8);
      out[o + 1] = static_cast<char>(code & 0xFF);
      o += 2;
      i += 1;
      continue;
    }
    // A character the table lacks; a surrogate pair is one character.
    i += isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(u[i + 1]) ? 2 : 1;
    out[o++] = '?';
  }
  return o;
}

bool isContinuation(Byte b) { return (b & 0xC0) == 0x80; }

template <Write kWrite>
std::size_t utf8Decode(std::string_view in, char16_t* out) {
  const auto* p = reinterpret_cast<const Byte*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  const auto put = [&](char16_t unit) {
    if constexpr (kWrite != Write::none) out[o] = unit;
    ++o;
  };
  while (i < n) {
    const Byte b = p[i];
    if (b < 0x80) {
      const std::size_t k = widenAscii<kWrite>(p + i, n - i, out, o);
      i += k;
      o += k;
      continue;
    }
    const std::size_t left = n - i;
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && isContinuation(p[i + 1])) {
      put(static_cast<char16_t>((b & 0x1F) << 6 | (p[i + 1] & 0x3F)));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && left >= 3 && isContinuation(p[i + 1]) &&
               isContinuation(p[i + 2]) && !(b == 0xE0 && p[i + 1] < 0xA0) &&
               !(b == 0xED && p[i + 1] >= 0xA0)) {
      put(static_cast<char16_t>((b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F)));
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && left >= 4 && isContinuation(p[i + 1]) &&
               isContinuation(p[i + 2]) && isContinuation(p[i + 3]) &&
               !(b == 0xF0 && p[i + 1] < 0x90) && !(b == 0xF4 && p[i + 1] >= 0x90)) {
      const std::uint32_t cp = static_cast<std::uint32_t>(b & 0x07) << 18 |
                               static_cast<std::uint32_t>(p[i + 1] & 0x3F) << 12 |
                               static_cast<std::uint32_t>(p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
      put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      i += 4;
    } else {
      put(kReplacementChar);
      i += 1;
    }
  }
  return o;
}

template <Write kWrite>
std::size_t utf8Encode(std::u16string_view in, char* out) {
  const char16_t* u = in.data();
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  const auto put = [&](unsigned byte) {
    if constexpr (kWrite != Write::none) out[o] = static_cast<char>(byte);
    ++o;
  };
  while (i < n) {
    const char16_t unit = u[i];
    if (unit < 0x80) {
      const std::size_t k = narrowAscii<kWrite>(u + i, n - i, out, o);
      i += k;
      o += k;
      continue;
    }
    if (unit < 0x800) {
      put(0xC0 | unit >> 6);
      put(0x80 | (unit & 0x3F));
    } else if (isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(u[i + 1])) {
      const std::uint32_t cp =
          0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      put(0xF0 | cp >> 18);
      put(0x80 | (cp >> 12 & 0x3F));
      put(0x80 | (cp >> 6 & 0x3F));
      put(0x80 | (cp & 0x3F));
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      put('?');
    } else {
      put(0xE0 | unit >> 12);
      put(0x80 | (unit >> 6 & 0x3F));
      put(0x80 | (unit & 0x3F));
    }
    ++i;
  }
  return o;
}

#if defined(__SSE2__)
constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;

// The bytes among the 64 at `p` that `select` marks (their high bit set), as a bit mask.
template <typename Select>
[[gnu::always_inline]] inline std::uint64_t byteMask(const Byte* p, Select select) {
  const auto part = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(select(v)))};
  };
  return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
}

// Bytes of 0x80 and above among the 64 at `p`.
[[gnu::always_inline]] inline std::uint64_t highBytes(const Byte* p) {
  return byteMask(p, [](__m128i v) { return v; });
}

// Zero bytes among the 64 at `p`.
std::uint64_t zeroBytes(const Byte* p) {
  return byteMask(p, [](__m128i v) { return _mm_cmpeq_epi8(v, _mm_setzero_si128()); });
}
#endif

// The length pass of the GBK decoder, 64 bytes at a time: every character is one unit, so
// the length is the bytes less one for each pair. The lead bytes are found without
// stepping from character to character: in a run of bytes of 0x80 and above the leads
// are every other byte from the run's first (a trail of 0x80 or above lies inside the
// run), and a run of odd length ends with a lead whose trail is the byte below 0x80 after
// it; a lead before a zero byte, or at the end, has no trail.
struct UnitCount {
  std::size_t pairs = 0;
  bool trailFirst = false;  // the next block's first byte is the trail of this block's last lead
};

// One block of 64 bytes at `p`, whose bytes of 0x80 and above are `high`. Inline into each
// loop below, so that each uses the instructions its processor has.
[[gnu::always_inline]] inline void countBlock(const Byte* p, std::uint64_t high, UnitCount& count) {
  const std::uint64_t starts = high & ~(high << 1);
  // Runs that start at an even position: adding their first bit carries through them.
  const std::uint64_t evenRuns = ((high + (starts & kEvenBits)) ^ high) & high;
  // Leads: the even positions of those runs, the odd positions of the others.
  std::uint64_t leads = high & ~(evenRuns ^ kEvenBits);
  // When the block's first byte is the trail of the lead before it, its first run begins
  // one byte later, which swaps leads and trails in that run. Worked out last and without
  // branches, so that only this step waits for the block before.
  const std::uint64_t firstRun = high & ~(high + 1);
  const std::uint64_t follows = count.trailFirst ? ~std::uint64_t{0} : 0;
  leads ^= firstRun & follows;
  // A lead before a zero byte has no trail: the one before the block, or (at the end of a
  // run of odd length, rare in Chinese text) one inside it.
  if (count.trailFirst && p[0] == 0) --count.pairs;
  count.pairs += static_cast<std::size_t>(std::popcount(leads));
  if (const std::uint64_t beforeLow = leads & ~(high >> 1) & ~(std::uint64_t{1} << 63)) {
    count.pairs -= static_cast<std::size_t>(std::popcount(beforeLow & (zeroBytes(p) >> 1)));
  }
  count.trailFirst = (leads >> 63) != 0;
}

// The bytes from `i` after the whole blocks, one character at a time; gives the length.
std::size_t finishCount(std::string_view in, std::size_t i, UnitCount count) {
  const auto* p = reinterpret_cast<const Byte*>(in.data());
  const std::size_t n = in.size();
  if (count.trailFirst) {
    if (i == n || p[i] == 0) {
      --count.pairs;
    } else {
      ++i;
    }
  }
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
    } else if (i + 1 < n && p[i + 1] != 0) {
      ++count.pairs;
      i += 2;
    } else {
      ++i;  // a lead byte at the end, or before a zero byte
    }
  }
  return n - count.pairs;
}

std::size_t countGbkUnits(std::string_view in) {
  const auto* p = reinterpret_cast<const Byte*>(in.data());
  UnitCount count;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= in.size(); i += 64) countBlock(p + i, highBytes(p + i), count);
#endif
  return finishCount(in, i, count);
}

#if defined(__x86_64__) && defined(__SSE2__)
[[gnu::target("avx2,popcnt")]] std::size_t countGbkUnitsAvx2(std::string_view in) {
  const auto* p = reinterpret_cast<const Byte*>(in.data());
  UnitCount count;
  std::size_t i = 0;
  for (; i + 64 <= in.size(); i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const std::uint64_t high = std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(a))} |
                               std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(b))} << 32;
    countBlock(p + i, high, count);
  }
  return finishCount(in, i, count);
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return avx2;
}
#endif

// The length pass of the GBK encoder: every unit is one byte, and one more when it has a
// two-byte code, but for the low half of a surrogate pair (the pair is one "?"). Eight
// units at a time: ASCII and the CJK Unified Ideographs U+4E00..U+9FA5 (which all have a
// code) are counted by mask; any other unit is looked up in the table.
std::size_t gbkCountBytes(std::u16string_view in) {
  const char16_t* u = in.data();
  const std::size_t n = in.size();
  std::size_t bytes = n;
  const auto other = [&](std::size_t i) {
    const char16_t unit = u[i];
    if (kGbkEncode[unit] != 0) {
      ++bytes;
    } else if (isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(u[i + 1])) {
      --bytes;
    }
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i ideographFirst = _mm_set1_epi16(0x4E00);
  const __m128i ideographSpan = _mm_set1_epi16(0x9FA5 - 0x4E00);
  const __m128i nothing = _mm_setzero_si128();
  // Ideographs are counted in eight 16-bit lanes (each -1 per ideograph), summed before
  // a lane could reach 2^15.
  const auto sumLanes = [&](__m128i lanes) {
    const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(-1));
    const __m128i fold = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
    bytes += static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_add_epi32(fold, _mm_shuffle_epi32(fold, 0xB1))));
  };
  while (i + 16 <= n) {
    __m128i counted = nothing;
    for (const std::size_t stop = std::min(n - 15, i + 16 * 8192); i < stop; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 8));
      // Unsigned v - 0x4E00 <= span: the saturating difference is zero.
      const __m128i ideographA =
          _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(a, ideographFirst), ideographSpan), nothing);
      const __m128i ideographB =
          _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(b, ideographFirst), ideographSpan), nothing);
      counted = _mm_add_epi16(counted, _mm_add_epi16(ideographA, ideographB));
      const __m128i plainA = _mm_or_si128(ideographA, _mm_cmpeq_epi16(_mm_and_si128(a, notAscii), nothing));
      const __m128i plainB = _mm_or_si128(ideographB, _mm_cmpeq_epi16(_mm_and_si128(b, notAscii), nothing));
      auto others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(plainA, plainB))) & 0xFFFF;
      for (; others != 0; others &= others - 1) other(i + static_cast<std::size_t>(std::countr_zero(others)));
    }
    sumLanes(counted);
  }
#endif
  for (; i < n; ++i) {
    if (u[i] >= 0x80) other(i);
  }
  return bytes;
}

}  // namespace

std::size_t gbkDecodedLength(std::string_view gbk, bool widest) {
#if defined(__x86_64__) && defined(__SSE2__)
  if (widest && hasAvx2()) return countGbkUnitsAvx2(gbk);
#endif
  return countGbkUnits(gbk);
}
std::size_t decodeGbk(std::string_view gbk, char16_t* out, std::size_t room) {
  return room >= gbk.size() ? gbkDecode<false>(gbk, out, room) : gbkDecode<true>(gbk, out, room);
}
std::size_t gbkEncodedLength(std::u16string_view units) { return gbkCountBytes(units); }
std::size_t encodeGbk(std::u16string_view units, char* out, std::size_t room) {
  return room >= 2 * units.size() ? gbkEncode<false>(units, out, room) : gbkEncode<true>(units, out, room);
}
std::size_t utf8DecodedLength(std::string_view utf8) {
  return utf8Decode<Write::none>(utf8, nullptr);
}
std::size_t decodeUtf8(std::string_view utf8, char16_t* out, std::size_t room) {
  return room >= utf8.size() ? utf8Decode<Write::slack>(utf8, out)
                             : utf8Decode<Write::exact>(utf8, out);
}
std::size_t utf8EncodedLength(std::u16string_view units) {
  return utf8Encode<Write::none>(units, nullptr);
}
std::size_t encodeUtf8(std::u16string_view units, char* out, std::size_t room) {
  return room >= 3 * units.size() ? utf8Encode<Write::slack>(units, out)
                                  : utf8Encode<Write::exact>(units, out);
}

}  // namespace codepage_detail
