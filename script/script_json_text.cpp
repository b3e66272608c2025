/*
 * Converts text between the GBK code page and the tree's UTF-8, and turns values into plain text
 * or numbers. Each converter first cuts its input at the first zero byte. When nextHighByte finds
 * no byte of 0x80 or above, the ASCII text is handed back unconverted. Otherwise a buffer is sized
 * for the worst case, filled through putUtf8FromGbk or putGbkFromUtf8, and then shrunk to the end
 * they return. plainText gives true as -1 and false as 0, numberOf reads them back as -1 and 0,
 * and roundTo13Digits rounds a double by printing it and reading it back.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "platform/codepage/gbk_tables.h"
#include "script/detail/json_gbk.h"
#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"

namespace script::detail {

namespace {

// Writes the GBK text (no zero byte in it) as UTF-8 at `out`, which has room for 3 bytes
// per 2 bytes and 3 more; gives the end.
char* putUtf8FromGbk(std::string_view gbk, char* out) {
  const char* p = gbk.data();
  const char* end = p + gbk.size();
  std::size_t done = 0;
  // Each round copies the run of bytes below 0x80 before position i as it is, then converts the
  // run of two-byte characters that starts at i; done marks where the next round resumes.
  for (std::size_t i = nextHighByte(gbk, 0); i < gbk.size(); i = nextHighByte(gbk, done)) {
    std::memcpy(out, p + done, i - done);
    out += i - done;
    const char* at = p + i;
    // A pair is taken whatever its second byte is, so a trail below 0x80 is consumed with its
    // lead, and the run ends only at a byte below 0x80 that begins a character.
    while (at < end && static_cast<unsigned char>(*at) >= 0x80) {
      if (end - at < 2) {
        out = putUtf8(0xFFFD, out);  // a lead byte at the end
        ++at;
        break;
      }
      auto lead = static_cast<unsigned char>(at[0]);
      auto trail = static_cast<unsigned char>(at[1]);
      // The table index puts the lead byte less 0x80 in the high byte and the trail in the low
      // byte: lead 0x81 with trail 0x40 reads entry 0x0140.
      out = putUtf8(codepage_detail::kGbkDecode[(lead - 0x80) << 8 | trail], out);
      at += 2;
    }
    done = static_cast<std::size_t>(at - p);
  }
  // The ASCII tail after the last run of two-byte characters.
  std::memcpy(out, p + done, gbk.size() - done);
  return out + (gbk.size() - done);
}

// Writes the tree's UTF-8 text (no zero byte in it) as GBK at `out`, which has room for
// as many bytes; gives the end. Each character as the code page encodes its UTF-16 units.
char* putGbkFromUtf8(std::string_view utf8, char* out) {
  std::size_t done = 0;
  for (std::size_t i = nextHighByte(utf8, 0); i < utf8.size(); i = nextHighByte(utf8, done)) {
    std::memcpy(out, utf8.data() + done, i - done);
    out += i - done;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) >= 0x80) {
      char32_t cp = decodeUtf8(utf8, i);
      out = putGbkCharacter(cp, utf8, i, out);
    }
    done = i;
  }
  std::memcpy(out, utf8.data() + done, utf8.size() - done);
  return out + (utf8.size() - done);
}

}  // namespace

std::string_view utf8FromGbkText(std::string_view gbk, std::string& storage) {
  gbk = untilZero(gbk);
  // With only ASCII before the zero byte, the cut input view itself is returned and storage is
  // left untouched.
  if (nextHighByte(gbk, 0) == gbk.size()) return gbk;
  // Worst case: 7 bytes give 7 / 2 * 3 + 3 = 12, room for three pairs at 3 bytes each and a lone
  // lead byte written as U+FFFD.
  storage.resize(gbk.size() / 2 * 3 + 3);
  storage.resize(static_cast<std::size_t>(putUtf8FromGbk(gbk, storage.data()) - storage.data()));
  return storage;
}

std::string utf8FromGbkText(std::string_view gbk) {
  std::string storage;
  std::string_view utf8 = utf8FromGbkText(gbk, storage);
  // A view outside storage is the ASCII input itself and must be copied; otherwise storage already
  // holds the converted text.
  if (utf8.data() != storage.data()) return std::string(utf8);
  return storage;
}

GbkText gbkFromTreeText(std::string_view utf8) {
  utf8 = untilZero(utf8);
  if (nextHighByte(utf8, 0) == utf8.size()) return GbkText(utf8);
  // No character takes more bytes in GBK than in UTF-8.
  GbkText out(utf8.size(), '\0');
  out.resize(static_cast<std::size_t>(putGbkFromUtf8(utf8, out.data()) - out.data()));
  return out;
}

GbkText gbkFromTreeText(std::string&& utf8) {
  // The string is moved without a copy only when nothing would change: all ASCII and no zero byte
  // to cut at. Any other string goes through the view overload, which cuts and converts it.
  if (nextHighByte(utf8, 0) == utf8.size() && utf8.find('\0') == std::string::npos) return std::move(utf8);
  return gbkFromTreeText(std::string_view(utf8));
}

Value makeStringFromGbk(Arena& arena, std::string_view gbk) {
  gbk = untilZero(gbk);
  if (nextHighByte(gbk, 0) == gbk.size()) return makeString(arena, gbk);
  // A string whose two-byte characters are all codes of the table keeps its GBK bytes, marked
  // Form::gbk. makeString copies text into the arena, so the local storage below may end with this
  // call.
  if (isGbkCodesOnly(gbk)) return makeString(arena, gbk, Form::gbk);
  std::string storage;
  return makeString(arena, utf8FromGbkText(gbk, storage));
}

GbkText plainText(const Value& value) {
  switch (value.kind) {
    case Kind::string:
      if (value.form == Form::gbk) return GbkText(untilZero(value.string()));
      return gbkFromTreeText(value.string());
    case Kind::boolTrue:
      return "-1";
    case Kind::boolFalse:
      return "0";
    case Kind::number: {
      double number = value.number;
      if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
      // Whole numbers in the int range print as integers: 3.0 gives "3", and -0.0 gives "0".
      if (std::trunc(number) == number && number >= -2147483648.0 && number <= 2147483647.0) {
        return std::to_string(static_cast<int>(number));
      }
      // The variant conversion of a double: at most 15 significant digits.
      char buffer[40];
      // 1e20 lies beyond int, so it prints with 15 significant digits as 1e+20 and is then written
      // 1E+20; 1.0 / 3 gives 0.333333333333333.
      auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
      std::string text(buffer, result.ptr);
      std::replace(text.begin(), text.end(), 'e', 'E');
      return text;
    }
    default:
      return {};
  }
}

double numberOf(const Value& value) {
  switch (value.kind) {
    case Kind::number:
      return value.number;
    case Kind::boolTrue:
      // false and every kind not listed read as 0.
      return -1;
    case Kind::string: {
      std::string_view text = value.string();
      auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
      while (!text.empty() && space(text.front())) text.remove_prefix(1);
      while (!text.empty() && space(text.back())) text.remove_suffix(1);
      bool negative = false;
      // from_chars takes no leading plus, so one sign of either kind is removed here and a minus
      // is applied at the end; a second sign fails the check below.
      if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
      }
      // Only plain decimal forms: no "inf", "nan" or a second sign.
      if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) return 0;
      double number = 0;
      auto result = std::from_chars(text.data(), text.data() + text.size(), number,
                                    std::chars_format::general);
      // The whole trimmed text must be the number: " -2.5e1 " gives -25, while "1e" stops before
      // the e and gives 0, as does a value beyond the range of a double.
      if (result.ptr != text.data() + text.size()) return 0;
      if (result.ec == std::errc::result_out_of_range) return 0;
      if (result.ec != std::errc()) return 0;
      return negative ? -number : number;
    }
    default:
      return 0;
  }
}

double roundTo13Digits(double number) {
  char buffer[40];
  // Prints with 13 significant digits and reads that back: 0.1 + 0.2, held as 0.30000000000000004,
  // prints as 0.3 and returns 0.3. If the read fails, the number comes back unchanged.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
  double rounded = number;
  std::from_chars(buffer, result.ptr, rounded, std::chars_format::general);
  return rounded;
}

}  // namespace script::detail
