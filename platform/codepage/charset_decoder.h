// Decoding from a charset that iconv knows (a page's declared charset) to UTF-16, a piece
// at a time: the decoder keeps its state between pieces, so a stateful charset, or a piece
// that ends where the output was full, goes on as it would in one go. A byte the charset
// rejects, or a sequence cut off at the end of the input, becomes one U+FFFD per byte.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace codepage_detail {

// Decodes `bytes` through an open iconv descriptor (to native UTF-16), appending at most
// `maxUnits` units to `out` (a character of two units comes whole even for a limit of
// one); gives the number of bytes taken. Stops early only when the output is full, at a
// character boundary; once all bytes are taken the descriptor is back in its initial
// state.
std::size_t decodeWithIconv(void* descriptor, std::string_view bytes, std::u16string& out,
                            std::size_t maxUnits = std::numeric_limits<std::size_t>::max());

// A charset name as a page may declare it (letters, digits, "-", "_", ".", ":"; at most
// 64): only such names reach iconv.
bool isPlainCharsetName(std::string_view name);

// The iconv name of native-order UTF-16, the target of every decoder here.
const char* utf16NativeName();

}  // namespace codepage_detail

class CharsetDecoder {
 public:
  CharsetDecoder() = default;
  ~CharsetDecoder();
  CharsetDecoder(const CharsetDecoder&) = delete;
  CharsetDecoder& operator=(const CharsetDecoder&) = delete;

  // False when the name is not a plain charset name or iconv does not know it.
  bool open(std::string_view charset);
  bool isOpen() const;
  // Back to the initial state, for input that does not continue the last piece.
  void reset();
  // Appends at most `maxUnits` units decoded from `bytes` to `out`, which runs to the end
  // of the input; gives the number of bytes taken.
  std::size_t decode(std::string_view bytes, std::u16string& out,
                     std::size_t maxUnits = std::numeric_limits<std::size_t>::max());

 private:
  void* descriptor_ = nullptr;
};
