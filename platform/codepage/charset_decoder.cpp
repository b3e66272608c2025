#include "platform/codepage/charset_decoder.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>


namespace codepage_detail {

namespace {
constexpr char16_t kReplacementChar = 0xFFFD;
const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);
}  // namespace

bool isPlainCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

const char* utf16NativeName() {
  // iconv writes the units straight into the string, so ask for the host's byte order.
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// Every step costs only what it reads or writes, so the whole is linear on any input.
std::size_t decodeWithIconv(void* descriptor, std::string_view bytes, std::u16string& out,
                            std::size_t maxUnits) {
  const auto handle = static_cast<iconv_t>(descriptor);
  const std::size_t start = out.size();
  const std::size_t limit = maxUnits > out.max_size() - start ? out.max_size() : start + maxUnits;
  out.resize(std::min(limit, start + bytes.size() + 16));
  std::size_t used = start;
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();

  // More room, up to the limit; false when the output is at its limit.
  const auto grow = [&] {
    if (out.size() >= limit) return false;
    out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, 16)));
    return true;
  };
  // Converts `*count` bytes from `in` (with no count, what the decoder holds back).
  // Gives 0 when all was taken, else the errno (E2BIG once the output is at its limit).
  const auto convert = [&](std::size_t* count) {
    for (;;) {
      char* dst = reinterpret_cast<char*>(out.data() + used);
      std::size_t dstLeft = (out.size() - used) * sizeof(char16_t);
      const std::size_t rc = count != nullptr ? iconv(handle, &in, count, &dst, &dstLeft)
                                              : iconv(handle, nullptr, nullptr, &dst, &dstLeft);
      const int error = errno;
      used = out.size() - dstLeft / sizeof(char16_t);
      if (rc != static_cast<std::size_t>(-1)) return 0;
      if (error != E2BIG || !grow()) return error;
    }
  };

  // A window at a time, so the call after a bad byte costs the window and not the rest
  // of the input (sanitizer builds check the whole input range of every call).
  constexpr std::size_t kWindow = 4096;
  std::size_t window = kWindow;
  while (inLeft > 0) {
    std::size_t count = std::min(inLeft, window);
    const std::size_t offered = count;
    const int error = convert(&count);
    inLeft -= offered - count;
    if (error == 0) {
      window = kWindow;
      continue;
    }
    if (error == E2BIG) break;  // the output is full
    if (error == EINVAL && count < inLeft) {
      // Only the window cut the sequence off.
      if (count == offered) window *= 2;
      continue;
    }
    // What came before the bad byte, and back to the initial state.
    if (convert(nullptr) != 0 || (used == out.size() && !grow())) break;
    out[used++] = kReplacementChar;
    ++in;
    --inLeft;
  }
  if (inLeft == 0) convert(nullptr);
  out.resize(used);
  const std::size_t taken = bytes.size() - inLeft;
  // A character of two units does not fit a limit of one; it comes whole rather than
  // not at all, so that an empty result always means the end.
  if (taken == 0 && used == start && inLeft > 0 && maxUnits == 1)
    return decodeWithIconv(descriptor, bytes, out, 2);
  return taken;
}

}  // namespace codepage_detail

CharsetDecoder::~CharsetDecoder() {
  if (descriptor_) iconv_close(static_cast<iconv_t>(descriptor_));
}

bool CharsetDecoder::open(std::string_view charset) {
  if (descriptor_) iconv_close(static_cast<iconv_t>(descriptor_));
  descriptor_ = nullptr;
  // The name comes from a page; only plain charset names reach iconv.
  if (!codepage_detail::isPlainCharsetName(charset)) return false;
  const iconv_t handle = iconv_open(codepage_detail::utf16NativeName(), std::string(charset).c_str());
  if (handle == codepage_detail::kNotOpen) return false;
  descriptor_ = handle;
  return true;
}

bool CharsetDecoder::isOpen() const { return descriptor_ != nullptr; }

void CharsetDecoder::reset() {
  if (descriptor_) iconv(static_cast<iconv_t>(descriptor_), nullptr, nullptr, nullptr, nullptr);
}

std::size_t CharsetDecoder::decode(std::string_view bytes, std::u16string& out,
                                   std::size_t maxUnits) {
  if (!descriptor_) return 0;
  return codepage_detail::decodeWithIconv(descriptor_, bytes, out, maxUnits);
}
