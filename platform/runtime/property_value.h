// A control property's value: an integer (bools are 1 and 0), a text or bytes.
#pragma once

#include <string_view>
#include <variant>

#include "platform/text/gbk_text.h"

class PropertyValue {
 public:
  PropertyValue() = default;
  PropertyValue(int value) : value_(value) {}
  PropertyValue(bool value) : value_(value ? 1 : 0) {}
  PropertyValue(GbkText text) : value_(std::move(text)) {}
  PropertyValue(const char* text) : value_(GbkText(text ? text : "")) {}
  PropertyValue(ByteArray bytes) : value_(std::move(bytes)) {}

  bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  bool isInt() const { return std::holds_alternative<int>(value_); }
  bool isText() const { return std::holds_alternative<GbkText>(value_); }
  bool isBytes() const { return std::holds_alternative<ByteArray>(value_); }

  // A value of another kind reads as 0, the empty text or no bytes.
  int toInt() const { return isInt() ? std::get<int>(value_) : 0; }
  GbkText toText() const { return isText() ? std::get<GbkText>(value_) : GbkText(); }
  // The text without a copy; empty for another kind.
  std::string_view textView() const {
    return isText() ? std::string_view(std::get<GbkText>(value_)) : std::string_view();
  }
  ByteArray toBytes() const { return isBytes() ? std::get<ByteArray>(value_) : ByteArray(); }

  bool operator==(const PropertyValue&) const = default;

 private:
  std::variant<std::monostate, int, GbkText, ByteArray> value_;
};
