#include "platform/codepage/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

// iconv descriptors are expensive to open and not thread-safe: one cache per thread.
class IconvCache {
 public:
  ~IconvCache() {
    for (auto& entry : open_) iconv_close(entry.second);
  }
  iconv_t get(const std::string& to, const std::string& from) {
    const auto key = std::make_pair(to, from);
    auto it = open_.find(key);
    if (it != open_.end()) {
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return it->second;
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    open_.emplace(key, cd);
    return cd;
  }

 private:
  std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

iconv_t converter(const std::string& to, const std::string& from) {
  thread_local IconvCache cache;
  return cache.get(to, from);
}

const char* charsetOf(unsigned codePage) {
  switch (codePage) {
    case 0:  // the system's ANSI code page, which is GBK here
    case kCodePageGbk:
      return "CP936";
    case kCodePageUtf8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

// Runs `cd` over `in`, handing each invalid or unconvertible stretch to `onBad`, which
// appends a replacement and says how many input bytes to skip (0: stop).
template <typename OnBad>
std::string runIconv(iconv_t cd, std::string_view in, OnBad onBad) {
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      const size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ (invalid or unconvertible) or EINVAL (incomplete at the end).
    const size_t used = out.size() - dstLeft;
    out.resize(used);
    const size_t skip = onBad(std::string_view(src, srcLeft), errno == EINVAL, out);
    if (skip == 0 || skip >= srcLeft) {
      srcLeft = 0;
      dst = nullptr;
      break;
    }
    src += skip;
    srcLeft -= skip;
    const size_t kept = out.size();
    out.resize(kept + srcLeft * 4 + 16);
    dst = out.data() + kept;
    dstLeft = out.size() - kept;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (dst != nullptr) out.resize(out.size() - dstLeft);
  return out;
}

std::u16string unitsFromLittleEndian(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return units;
}

std::string littleEndianFromUnits(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

void appendUnit(std::string& out, char16_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

bool toUtf16(const char* charset, std::string_view bytes, std::u16string& units) {
  iconv_t cd = converter("UTF-16LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const std::string le = runIconv(cd, bytes, [](std::string_view, bool, std::string& out) {
    appendUnit(out, kReplacementChar);
    return size_t{1};
  });
  units = unitsFromLittleEndian(le);
  return true;
}

bool fromUtf16(const char* charset, std::u16string_view units, std::string& bytes) {
  iconv_t cd = converter(charset, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bytes = runIconv(cd, littleEndianFromUnits(units), [](std::string_view rest, bool, std::string& out) {
    out.push_back('?');
    // Skip a whole surrogate pair that the target lacks, else one unit.
    const auto unitAt = [&](size_t i) {
      return static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                   (static_cast<unsigned char>(rest[i + 1]) << 8));
    };
    if (rest.size() >= 4 && unitAt(0) >= 0xD800 && unitAt(0) < 0xDC00 && unitAt(2) >= 0xDC00 &&
        unitAt(2) < 0xE000)
      return size_t{4};
    return size_t{2};
  });
  return true;
}

bool isSafeCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// The size query (no buffer) or the copy into a buffer large enough; 0 otherwise.
template <typename Converted, typename Unit>
int deliver(const Converted& converted, Unit* out, int outSize) {
  if (converted.empty() || converted.size() > static_cast<size_t>(INT32_MAX)) return 0;
  const int needed = static_cast<int>(converted.size());
  if (out == nullptr || outSize == 0) return needed;
  if (outSize < needed) return 0;
  std::memcpy(out, converted.data(), converted.size() * sizeof(Unit));
  return needed;
}

}  // namespace

int multiByteToWideChar(unsigned codePage, unsigned /*flags*/, const char* text, int length,
                        char16_t* out, int outSize) {
  const char* charset = charsetOf(codePage);
  if (charset == nullptr || text == nullptr || length == 0 || length < -1 || outSize < 0) return 0;
  const size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
  std::u16string units;
  if (!toUtf16(charset, std::string_view(text, n), units)) return 0;
  return deliver(units, out, outSize);
}

int wideCharToMultiByte(unsigned codePage, unsigned /*flags*/, const char16_t* units, int count,
                        char* out, int outSize, const char* /*defaultChar*/, bool* usedDefault) {
  if (usedDefault != nullptr) *usedDefault = false;
  const char* charset = charsetOf(codePage);
  if (charset == nullptr || units == nullptr || count == 0 || count < -1 || outSize < 0) return 0;
  size_t n = static_cast<size_t>(count);
  if (count == -1) {
    n = 0;
    while (units[n] != 0) ++n;
    ++n;
  }
  std::string bytes;
  if (!fromUtf16(charset, std::u16string_view(units, n), bytes)) return 0;
  return deliver(bytes, out, outSize);
}

std::u16string gbkToUtf16(std::string_view gbk) {
  std::u16string units;
  toUtf16("CP936", gbk, units);
  return units;
}

std::string utf16ToGbk(std::u16string_view units) {
  std::string bytes;
  fromUtf16("CP936", units, bytes);
  return bytes;
}

std::string gbkFromUtf8(std::string_view utf8) {
  std::u16string units;
  toUtf16("UTF-8", utf8, units);
  return utf16ToGbk(units);
}

std::string utf8FromGbk(std::string_view gbk) {
  std::string bytes;
  fromUtf16("UTF-8", gbkToUtf16(gbk), bytes);
  return bytes;
}

bool charsetToUtf16(std::string_view charset, std::string_view bytes, std::u16string& out) {
  // The name comes from a page; only plain charset names reach iconv.
  if (!isSafeCharsetName(charset)) return false;
  return toUtf16(std::string(charset).c_str(), bytes, out);
}
