/*
 * Implements shared text and variant conversions. SharedText::make puts a header and the units in
 * one malloc block, lets a callback write the units, trims a large unused tail and starts the
 * holder count at 1; the last holder frees the block. Each factory sets the kind together with its
 * matching alternative, the conversions switch on the kind with text read by parseNumber, and the
 * variant* helpers add defaults and GBK.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/codepage/code_page.h"
#include "platform/com/com_object.h"

namespace {

std::u16string asciiToWide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// A number text as the system reads one: blanks around it, an optional sign, digits
// with an optional fraction, an optional exponent. Nothing else (no hex, inf or nan).
std::optional<double> parseNumber(std::u16string_view text) {
  auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  // Any unit above ASCII rejects the text, so full-width digits or signs never read as numbers.
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  std::size_t i = 0;
  bool negative = false;
  // The sign is consumed here and bodyStart set past it, so from_chars sees only the unsigned body
  // and the sign is applied at the end.
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
  const std::size_t bodyStart = i;
  // digits counts both sides of the point: "5." and ".5" pass, while a lone "." or "-" fails
  // below.
  int digits = 0;
  while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i, ++digits;
  if (i < ascii.size() && ascii[i] == '.') {
    ++i;
    while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
    std::size_t j = i + 1;
    // An "e" needs at least one digit after an optional sign: "1e5" and "1E-3" pass, "1e" and
    // "1e+" fail.
    if (j < ascii.size() && (ascii[j] == '+' || ascii[j] == '-')) ++j;
    const std::size_t expDigits = j;
    while (j < ascii.size() && ascii[j] >= '0' && ascii[j] <= '9') ++j;
    if (j == expDigits) return std::nullopt;
    i = j;
  }
  // Anything left over, as in "12abc" or "1 2", rejects the whole text.
  if (i != ascii.size()) return std::nullopt;
  double value = 0;
  const char* first = ascii.data() + bodyStart;
  const char* last = ascii.data() + ascii.size();
  // from_chars does not take a leading "+" and ignores the locale, which is what we want.
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Out of range is let through to the check below; any other error, or a body not read to its
  // end, fails.
  if (ptr != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range && std::abs(value) > 1) return std::nullopt;
  return negative ? -value : value;
}

std::u16string doubleToWide(double value) {
  char buffer[40];
  // Fifteen significant digits with an upper-case exponent: 0.1 gives "0.1", 1/3 gives
  // "0.333333333333333" and 1e20 gives "1E+20".
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return asciiToWide(buffer);
}

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A text's block keeps up to this many spare units rather than pay for shrinking.
constexpr std::size_t kKeptRoomUnits = 2048;

}  // namespace

template <class Fill>
SharedText SharedText::make(std::size_t room, Fill fill) {
  SharedText text;
  // An empty text keeps a null block: nothing is allocated and view() returns an empty view.
  if (room == 0) return text;
  if (room > (std::numeric_limits<std::size_t>::max() - sizeof(Block)) / sizeof(char16_t)) {
    throw std::bad_alloc();
  }
  void* memory = std::malloc(sizeof(Block) + room * sizeof(char16_t));
  if (memory == nullptr) throw std::bad_alloc();
  // The units start right after the header, at Block + 1; fill returns how many it wrote.
  const std::size_t size = fill(reinterpret_cast<char16_t*>(static_cast<Block*>(memory) + 1));
  // A fill that wrote nothing also ends as the unallocated empty text.
  if (size == 0) {
    std::free(memory);
    return text;
  }
  // A room well beyond the text is given back (shrinking in place copies nothing).
  if (room - size > room / 4 && room - size >= kKeptRoomUnits) {
    void* smaller = std::realloc(memory, sizeof(Block) + size * sizeof(char16_t));
    if (smaller != nullptr) memory = smaller;
  }
  text.block_ = new (memory) Block{1, size};
  return text;
}

SharedText::SharedText(std::u16string_view text)
    : SharedText(make(text.size(), [&](char16_t* units) {
        std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
        return text.size();
      })) {}

SharedText SharedText::fromGbk(std::string_view gbk) {
  // The decoder gets one unit of room per GBK byte as its limit.
  return make(gbk.size(), [&](char16_t* units) { return gbkToUtf16(gbk, units, gbk.size()); });
}

SharedText::SharedText(const SharedText& other) noexcept : block_(other.block_) {
  // A relaxed increment is enough because the copied-from text already holds a reference; the
  // decrement below is acq_rel so the thread that frees sees every other holder's use.
  if (block_ != nullptr) block_->holders.fetch_add(1, std::memory_order_relaxed);
}

SharedText::~SharedText() {
  if (block_ != nullptr && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // The header was made by placement new in malloc'd memory, so it is destroyed explicitly and
    // released with free.
    block_->~Block();
    std::free(block_);
  }
}

std::u16string_view SharedText::view() const {
  if (block_ == nullptr) return {};
  return {reinterpret_cast<const char16_t*>(block_ + 1), block_->size};
}

VariantValue VariantValue::null() {
  VariantValue v;
  v.kind_ = Kind::null;
  return v;
}

VariantValue VariantValue::missing() {
  VariantValue v;
  v.kind_ = Kind::missing;
  return v;
}

VariantValue VariantValue::fromBool(bool value) {
  VariantValue v;
  v.kind_ = Kind::boolean;
  v.value_ = value;
  return v;
}

VariantValue VariantValue::fromInt(std::int32_t value) {
  VariantValue v;
  v.kind_ = Kind::integer;
  v.value_ = value;
  return v;
}

VariantValue VariantValue::fromDouble(double value) {
  VariantValue v;
  v.kind_ = Kind::real;
  v.value_ = value;
  return v;
}

VariantValue VariantValue::fromWide(std::u16string_view text) {
  VariantValue v;
  v.kind_ = Kind::text;
  v.value_ = SharedText(text);
  return v;
}

VariantValue VariantValue::fromText(std::string_view gbk) {
  VariantValue v;
  v.kind_ = Kind::text;
  v.value_ = SharedText::fromGbk(gbk);
  return v;
}

VariantValue VariantValue::fromObject(std::shared_ptr<ComObject> object) {
  VariantValue v;
  // A null object gives an empty variant, never an object variant holding null.
  if (!object) return v;
  v.kind_ = Kind::object;
  v.value_ = std::move(object);
  return v;
}

std::shared_ptr<ComObject> VariantValue::takeObject() {
  std::shared_ptr<ComObject> object;
  if (kind_ == Kind::object) object = std::move(std::get<std::shared_ptr<ComObject>>(value_));
  *this = VariantValue();
  return object;
}

VariantValue VariantValue::fromBytes(ByteArray bytes) {
  VariantValue v;
  v.kind_ = Kind::bytes;
  v.value_ = std::move(bytes);
  return v;
}

std::optional<std::u16string> VariantValue::toWide() const {
  switch (kind_) {
    case Kind::empty: return std::u16string();
    case Kind::boolean: return std::u16string(boolValue() ? u"-1" : u"0");
    case Kind::integer: return asciiToWide(std::to_string(intValue()));
    case Kind::real: return doubleToWide(doubleValue());
    case Kind::text: return std::u16string(wideValue());
    default: return std::nullopt;
  }
}

std::optional<double> VariantValue::toDouble() const {
  switch (kind_) {
    case Kind::empty: return 0.0;
    case Kind::boolean: return boolValue() ? -1.0 : 0.0;
    case Kind::integer: return static_cast<double>(intValue());
    case Kind::real: return doubleValue();
    // A text must be a whole number text: "1,5", hex and "inf" fail.
    case Kind::text: return parseNumber(wideValue());
    default: return std::nullopt;
  }
}

std::optional<std::int32_t> VariantValue::toInt() const {
  // An integer returns as it is, without a round trip through double.
  if (kind_ == Kind::integer) return intValue();
  const std::optional<double> number = toDouble();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  // 2.5 rounds to 2, 3.5 to 4 and -2.5 to -2.
  const double rounded = std::nearbyint(*number);  // the default mode rounds half to even
  // Checked before the cast, since converting an out-of-range double to int32 is undefined: the
  // text "2147483647.6" rounds to 2147483648 and fails.
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

std::optional<bool> VariantValue::toBool() const {
  switch (kind_) {
    case Kind::empty: return false;
    case Kind::boolean: return boolValue();
    case Kind::integer: return intValue() != 0;
    case Kind::real: return doubleValue() != 0.0;
    case Kind::text: {
      // Case is ignored for ASCII only, so "TRUE" and "False" pass; otherwise a number text
      // decides, "0" giving false and "2.5" true, and "yes" fails.
      if (equalsIgnoringAsciiCase(wideValue(), u"true")) return true;
      if (equalsIgnoringAsciiCase(wideValue(), u"false")) return false;
      const std::optional<double> number = parseNumber(wideValue());
      if (!number) return std::nullopt;
      return *number != 0.0;
    }
    default: return std::nullopt;
  }
}

void variantAssign(VariantValue& variant, std::string_view text) {
  variant = VariantValue::fromText(text);
}

GbkText variantToText(const VariantValue& variant) {
  // A text variant converts from its shared view, without the copy toWide would make.
  if (variant.kind() == VariantValue::Kind::text) return utf16ToGbk(variant.wideValue());
  const std::optional<std::u16string> wide = variant.toWide();
  return wide ? utf16ToGbk(*wide) : GbkText();
}

double variantToNumber(const VariantValue& variant) { return variant.toDouble().value_or(0.0); }

bool variantToBool(const VariantValue& variant) { return variant.toBool().value_or(false); }

void variantClear(VariantValue& variant) { variant = VariantValue(); }

VariantValue variantCopy(const VariantValue& variant) { return variant; }
