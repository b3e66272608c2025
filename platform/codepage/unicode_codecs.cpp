#include "platform/codepage/unicode_codecs.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codepage_detail {
namespace {

#include "gbk_table.inc"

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

template <Write kWrite>
std::size_t gbkDecode(std::string_view in, char16_t* out) {
  const auto* p = reinterpret_cast<const Byte*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      const std::size_t k = widenAscii<kWrite>(p + i, n - i, out, o);
      i += k;
      o += k;
      continue;
    }
    // A run of two-byte characters: one lookup each, U+FFFD where the pair is no code.
    for (; i + 1 < n && p[i] >= 0x80 && p[i + 1] != 0; i += 2, ++o) {
      if constexpr (kWrite != Write::none) out[o] = kGbkDecode[(p[i] - 0x80) << 8 | p[i + 1]];
    }
    // A lead byte at the end, or before a zero byte, which is never taken as a trail.
    if (i < n && p[i] >= 0x80 && (i + 1 == n || p[i + 1] == 0)) {
      if constexpr (kWrite != Write::none) out[o] = kReplacementChar;
      ++i;
      ++o;
    }
  }
  return o;
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

template <Write kWrite>
std::size_t gbkEncode(std::u16string_view in, char* out) {
  const char16_t* u = in.data();
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    const char16_t unit = u[i];
    if (unit < 0x80) {
      const std::size_t k = narrowAscii<kWrite>(u + i, n - i, out, o);
      i += k;
      o += k;
      continue;
    }
    const std::uint16_t code = kGbkEncode[unit];
    if (code != 0) {
      if constexpr (kWrite != Write::none) {
        out[o] = static_cast<char>(code >> 8);
        out[o + 1] = static_cast<char>(code & 0xFF);
      }
      o += 2;
      i += 1;
      continue;
    }
    // A character the table lacks; a surrogate pair is one character.
    i += isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(u[i + 1]) ? 2 : 1;
    if constexpr (kWrite != Write::none) out[o] = '?';
    ++o;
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

}  // namespace

std::size_t gbkDecodedLength(std::string_view gbk) { return gbkDecode<Write::none>(gbk, nullptr); }
std::size_t decodeGbk(std::string_view gbk, char16_t* out, std::size_t room) {
  return room >= gbk.size() ? gbkDecode<Write::slack>(gbk, out) : gbkDecode<Write::exact>(gbk, out);
}
std::size_t gbkEncodedLength(std::u16string_view units) {
  return gbkEncode<Write::none>(units, nullptr);
}
std::size_t encodeGbk(std::u16string_view units, char* out, std::size_t room) {
  return room >= 2 * units.size() ? gbkEncode<Write::slack>(units, out)
                                  : gbkEncode<Write::exact>(units, out);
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
