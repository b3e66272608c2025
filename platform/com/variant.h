// Variants: the values that cross into and out of automation objects.
//
// A variant is empty, null, a boolean (held as the automation boolean -1 or 0), a
// 4-byte integer, a double, a text (UTF-16, as the objects see it), an object reference,
// a byte array (lower bound 1), or the "missing parameter" marker that stands for an
// omitted argument before a given one.
//
// Texts of the program are GBK; they become UTF-16 on the way in (variantAssign,
// VariantValue::fromText) and GBK again on the way out (variantToText). A variant's text
// never changes once made, so copies of a text variant share one text (a page handed to
// an object and kept by it is not copied again).
//
// Conversions follow the system's variant conversion: a boolean reads as text "-1" or
// "0", a number text reads as a number, "True"/"False" read as booleans. A conversion
// that cannot be made fails; the variant* helpers below then give the default of the
// kind (empty text, 0, false).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/text/gbk_text.h"

class ComObject;

// An immutable UTF-16 text shared by the variants that hold it: its count of holders,
// its length and its units in one allocation. The empty text allocates nothing.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::u16string_view text);
  // The GBK text decoded straight into the block.
  static SharedText fromGbk(std::string_view gbk);
  SharedText(const SharedText& other) noexcept;
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedText();

  std::u16string_view view() const;

 private:
  struct Block {
    std::atomic<std::size_t> holders;
    std::size_t size;
  };
  // A block for at most `room` units; `fill` writes them after the header and gives how
  // many it wrote.
  template <class Fill>
  static SharedText make(std::size_t room, Fill fill);

  Block* block_ = nullptr;
};

class VariantValue {
 public:
  enum class Kind { empty, null, boolean, integer, real, text, object, bytes, missing };

  VariantValue() = default;
  static VariantValue null();
  static VariantValue missing();
  static VariantValue fromBool(bool value);
  static VariantValue fromInt(std::int32_t value);
  static VariantValue fromDouble(double value);
  static VariantValue fromWide(std::u16string_view text);
  static VariantValue fromText(std::string_view gbk);  // GBK -> UTF-16
  static VariantValue fromObject(std::shared_ptr<ComObject> object);
  static VariantValue fromBytes(ByteArray bytes);

  Kind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == Kind::empty; }
  bool isMissing() const { return kind_ == Kind::missing; }

  // Direct reads of the held value; each is meaningful only for its own kind.
  bool boolValue() const { return std::get<bool>(value_); }
  std::int32_t intValue() const { return std::get<std::int32_t>(value_); }
  double doubleValue() const { return std::get<double>(value_); }
  std::u16string_view wideValue() const { return std::get<SharedText>(value_).view(); }
  const std::shared_ptr<ComObject>& objectValue() const {
    return std::get<std::shared_ptr<ComObject>>(value_);
  }
  const ByteArray& bytesValue() const { return std::get<ByteArray>(value_); }
  // Moves the object reference out (null for another kind); the variant becomes empty.
  std::shared_ptr<ComObject> takeObject();

  // The system's conversions; nullopt when the value does not convert.
  std::optional<std::u16string> toWide() const;
  std::optional<double> toDouble() const;
  std::optional<std::int32_t> toInt() const;  // rounds half to even, as the system does
  std::optional<bool> toBool() const;

 private:
  Kind kind_ = Kind::empty;
  std::variant<std::monostate, bool, std::int32_t, double, SharedText,
               std::shared_ptr<ComObject>, ByteArray>
      value_;
};

// The variant takes a copy of the GBK text as a text variant.
void variantAssign(VariantValue& variant, std::string_view text);

// The variant converted to GBK text; empty text when it does not convert.
GbkText variantToText(const VariantValue& variant);

// The variant converted to a number or boolean; 0 or false when it does not convert.
double variantToNumber(const VariantValue& variant);
bool variantToBool(const VariantValue& variant);

// Empties the variant, giving up any object reference it held.
void variantClear(VariantValue& variant);

// A copy of the variant: bytes are copied, a text is shared (it never changes), an object
// gets one more reference.
VariantValue variantCopy(const VariantValue& variant);
