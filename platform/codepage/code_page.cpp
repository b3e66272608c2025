#include "platform/codepage/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

#include "platform/codepage/charset_decoder.h"
#include "platform/codepage/unicode_codecs.h"

namespace cd = codepage_detail;

namespace {

enum class Codec { none, gbk, utf8 };

Codec codecOf(unsigned codePage) {
  switch (codePage) {
    case 0:  // the system's ANSI code page, which is GBK here
    case kCodePageGbk:
      return Codec::gbk;
    case kCodePageUtf8:
      return Codec::utf8;
    default:
      return Codec::none;
  }
}

std::size_t decodedLength(Codec codec, std::string_view in) {
  return codec == Codec::gbk ? cd::gbkDecodedLength(in) : cd::utf8DecodedLength(in);
}
std::size_t decode(Codec codec, std::string_view in, char16_t* out, std::size_t room) {
  return codec == Codec::gbk ? cd::decodeGbk(in, out, room) : cd::decodeUtf8(in, out, room);
}
std::size_t encodedLength(Codec codec, std::u16string_view in) {
  return codec == Codec::gbk ? cd::gbkEncodedLength(in) : cd::utf8EncodedLength(in);
}
std::size_t encode(Codec codec, std::u16string_view in, char* out, std::size_t room) {
  return codec == Codec::gbk ? cd::encodeGbk(in, out, room) : cd::encodeUtf8(in, out, room);
}

// Whole-text forms: one pass into a buffer with room for the longest output, cut to
// size afterwards.
std::u16string decodeAll(Codec codec, std::string_view in) {
  std::u16string out(in.size(), u'\0');
  out.resize(decode(codec, in, out.data(), out.size()));
  return out;
}
std::string encodeAll(Codec codec, std::u16string_view in) {
  std::string out(in.size() * (codec == Codec::gbk ? 2 : 3), '\0');
  out.resize(encode(codec, in, out.data(), out.size()));
  return out;
}

// iconv descriptors are expensive to open and not thread-safe: one cache per thread.
class IconvCache {
 public:
  ~IconvCache() {
    for (auto& entry : open_) iconv_close(entry.second);
  }
  iconv_t get(const std::string& from) {
    auto it = open_.find(from);
    if (it != open_.end()) {
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return it->second;
    }
    iconv_t handle = iconv_open(cd::utf16NativeName(), from.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return handle;
    open_.emplace(from, handle);
    return handle;
  }

 private:
  std::map<std::string, iconv_t> open_;
};

bool iconvToUtf16(const std::string& charset, std::string_view bytes, std::u16string& units) {
  thread_local IconvCache cache;
  iconv_t handle = cache.get(charset);
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  units.clear();
  cd::decodeWithIconv(handle, bytes, units);
  return true;
}

// The size query (no buffer) or the conversion into a buffer large enough; 0 otherwise.
// `length` is the length pass; `convert` writes into the caller's buffer of the size it
// is given and gives the output's length, or cd::kTooSmall when it does not fit. A
// codec that checks the room as it writes (GBK) converts in one pass; for the others a
// buffer with room for the longest output that `inputUnits` can give (`mostPerUnit`
// each) is written in one pass, and a smaller one only after the length pass has shown
// that the output fits.
template <typename Unit, typename Length, typename Convert>
int deliver(bool checksRoom, std::size_t inputUnits, std::size_t mostPerUnit, Unit* out, int outSize,
            Length length, Convert convert) {
  if (out != nullptr && outSize > 0 &&
      (checksRoom || inputUnits <= static_cast<std::size_t>(outSize) / mostPerUnit)) {
    const std::size_t written = convert(out, static_cast<std::size_t>(outSize));
    return written == cd::kTooSmall ? 0 : static_cast<int>(written);
  }
  const std::size_t needed = length();
  if (needed == 0 || needed > static_cast<std::size_t>(INT_MAX)) return 0;
  const int n = static_cast<int>(needed);
  if (out == nullptr || outSize == 0) return n;
  if (outSize < n) return 0;
  convert(out, needed);
  return n;
}

}  // namespace

int multiByteToWideChar(unsigned codePage, unsigned /*flags*/, const char* text, int length,
                        char16_t* out, int outSize) {
  const Codec codec = codecOf(codePage);
  if (codec == Codec::none || text == nullptr || length == 0 || length < -1 || outSize < 0)
    return 0;
  const std::size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  const std::string_view in(text, n);
  // Every unit comes from at least one byte.
  return deliver(codec == Codec::gbk, n, 1, out, outSize, [&] { return decodedLength(codec, in); },
                 [&](char16_t* buffer, std::size_t room) { return decode(codec, in, buffer, room); });
}

int wideCharToMultiByte(unsigned codePage, unsigned /*flags*/, const char16_t* units, int count,
                        char* out, int outSize, const char* /*defaultChar*/, bool* usedDefault) {
  if (usedDefault != nullptr) *usedDefault = false;
  const Codec codec = codecOf(codePage);
  if (codec == Codec::none || units == nullptr || count == 0 || count < -1 || outSize < 0)
    return 0;
  std::size_t n = static_cast<std::size_t>(count);
  if (count == -1) {
    n = 0;
    while (units[n] != 0) ++n;
    ++n;
  }
  const std::u16string_view in(units, n);
  // At most two bytes a unit in GBK, three in UTF-8.
  return deliver(codec == Codec::gbk, n, codec == Codec::gbk ? 2 : 3, out, outSize,
                 [&] { return encodedLength(codec, in); },
                 [&](char* buffer, std::size_t room) { return encode(codec, in, buffer, room); });
}

std::u16string gbkToUtf16(std::string_view gbk) { return decodeAll(Codec::gbk, gbk); }

std::size_t gbkToUtf16(std::string_view gbk, char16_t* out, std::size_t room) {
  return cd::decodeGbk(gbk, out, room);
}

std::string utf16ToGbk(std::u16string_view units) { return encodeAll(Codec::gbk, units); }

std::string gbkFromUtf8(std::string_view utf8) {
  return utf16ToGbk(decodeAll(Codec::utf8, utf8));
}

std::string utf8FromGbk(std::string_view gbk) { return encodeAll(Codec::utf8, gbkToUtf16(gbk)); }

bool charsetToUtf16(std::string_view charset, std::string_view bytes, std::u16string& out) {
  // The name comes from a page; only plain charset names reach iconv.
  if (!cd::isPlainCharsetName(charset)) return false;
  return iconvToUtf16(std::string(charset), bytes, out);
}
