// Automation objects: creation by ProgID, members reached by name, holders.
//
// An object publishes its members by name (its type information) and runs them through
// one entry point. Names are looked up without regard to ASCII letter case. The access
// functions try the kinds of access in a fixed order:
//   read  (comGet*):       property read, then method;
//   write (comSetProperty): property write, by-reference write, then method;
//   call  (comCall*):      method, property read, property write, by-reference write.
//
// Arguments: omitted ones at the end are not passed; an omitted one before a given one is
// passed as the "missing parameter" variant. Results are converted to the kind asked for
// with the variant conversions (variant.h).
//
// Failure rule: no member of that name, no kind of access that succeeds, an exception in
// the object, a result that does not convert, an empty holder, or COM not initialised on
// the calling thread all give the default of the kind (empty text, 0, false, an empty
// holder or variant), silently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/com_apartment.h"
#include "platform/com/variant.h"
#include "platform/text/gbk_text.h"

enum class ComInvokeKind { method, propertyGet, propertyPut, propertyPutRef };

// One entry of an object's type information.
struct ComMemberInfo {
  std::string_view name;
  int id;
};

// The arguments an object receives, in call order: views of the caller's values, which
// live for the duration of the call (an argument is never copied on its way in).
class ComArgs {
 public:
  class iterator {
   public:
    using value_type = VariantValue;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    iterator() = default;
    explicit iterator(const VariantValue* const* at) : at_(at) {}
    const VariantValue& operator*() const { return **at_; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    const VariantValue* const* at_ = nullptr;
  };

  ComArgs() = default;
  explicit ComArgs(std::span<const VariantValue* const> values) : values_(values) {}

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const VariantValue& operator[](std::size_t i) const { return *values_[i]; }
  iterator begin() const { return iterator(values_.data()); }
  iterator end() const { return iterator(values_.data() + values_.size()); }

 private:
  std::span<const VariantValue* const> values_;
};

class ComObject {
 public:
  virtual ~ComObject() = default;

  // The members that can be reached by name.
  virtual std::span<const ComMemberInfo> members() const = 0;

  // Runs member `id` with one kind of access. `args` come in call order; a property
  // write gets the new value as its last argument. Returns false when the member does not
  // take this kind of access or fails; it may also throw, which counts as failing.
  virtual bool invoke(int id, ComInvokeKind kind, ComArgs args, VariantValue& result) = 0;
};

// Owns one reference to an object, or nothing. References are shared explicitly
// (comCopy), never by a silent copy.
class ComObjectHolder {
 public:
  ComObjectHolder() = default;
  explicit ComObjectHolder(std::shared_ptr<ComObject> object) : object_(std::move(object)) {}
  ComObjectHolder(ComObjectHolder&&) noexcept = default;
  ComObjectHolder& operator=(ComObjectHolder&&) noexcept = default;
  ComObjectHolder(const ComObjectHolder&) = delete;
  ComObjectHolder& operator=(const ComObjectHolder&) = delete;

  const std::shared_ptr<ComObject>& object() const { return object_; }
  // Number of references to the held object (0 when empty).
  long references() const { return object_.use_count(); }

 private:
  friend void comClear(ComObjectHolder&);
  friend void comCopy(ComObjectHolder&, const ComObjectHolder&);
  friend bool comCreate(ComObjectHolder&, std::string_view);
  std::shared_ptr<ComObject> object_;
};

// One argument of a member access: a value, or omitted (std::nullopt, or an empty
// std::optional). Texts are GBK and cross as UTF-16. A variant is passed as it is, not
// copied: the argument refers to it and lives only within the call expression.
class ComArg {
 public:
  ComArg(std::nullopt_t) {}
  ComArg(const VariantValue& value) : borrowed_(&value) {}
  ComArg(bool value) : owned_(VariantValue::fromBool(value)) {}
  ComArg(int value) : owned_(VariantValue::fromInt(value)) {}
  ComArg(double value) : owned_(VariantValue::fromDouble(value)) {}
  ComArg(std::string_view text) : owned_(VariantValue::fromText(text)) {}
  ComArg(const char* text) : owned_(VariantValue::fromText(text)) {}
  ComArg(const std::string& text) : owned_(VariantValue::fromText(text)) {}
  ComArg(const ByteArray& bytes) : owned_(VariantValue::fromBytes(bytes)) {}
  ComArg(const ComObjectHolder& holder) : owned_(VariantValue::fromObject(holder.object())) {}
  template <class T>
  ComArg(const std::optional<T>& value) {
    if (value) *this = ComArg(*value);
  }

  // The value, or null when omitted.
  const VariantValue* value() const { return owned_ ? &*owned_ : borrowed_; }

 private:
  std::optional<VariantValue> owned_;
  const VariantValue* borrowed_ = nullptr;
};

// Object classes by ProgID (compared without regard to ASCII letter case).
using ComClassFactory = std::function<std::shared_ptr<ComObject>()>;

// Adds or replaces a class. False for an empty ProgID or no factory.
bool comRegisterClass(std::string_view progId, ComClassFactory factory);

// Creates an object of the class. On success the holder's previous object is released
// and true is returned; on any failure (COM not initialised on this thread, unknown
// ProgID, the class failing to make one) the holder keeps what it held and false is
// returned.
bool comCreate(ComObjectHolder& holder, std::string_view progId);

// Releases the held reference, if any.
void comClear(ComObjectHolder& holder);

// The target takes one more reference to the source's object (its own previous object
// is released).
void comCopy(ComObjectHolder& target, const ComObjectHolder& source);

bool comIsEmpty(const ComObjectHolder& holder);

namespace com_detail {
bool read(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args,
          VariantValue& result);
bool write(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args);
bool call(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args,
          VariantValue& result);

template <class... A>
std::array<ComArg, sizeof...(A)> pack(const A&... args) {
  return {ComArg(args)...};
}

GbkText asText(const VariantValue& value);
double asNumber(const VariantValue& value);
std::int32_t asInt(const VariantValue& value);
bool asBool(const VariantValue& value);
ComObjectHolder asObject(const VariantValue& value);
ComObjectHolder asObject(VariantValue&& value);
ByteArray asBytes(const VariantValue& value);
}  // namespace com_detail

// Reads: property read, then method.
template <class... A>
VariantValue comGetVariant(const ComObjectHolder& h, std::string_view name, const A&... args) {
  VariantValue r;
  com_detail::read(h, name, com_detail::pack(args...), r);
  return r;
}
template <class... A>
GbkText comGetText(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asText(comGetVariant(h, name, args...));
}
template <class... A>
double comGetNumber(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asNumber(comGetVariant(h, name, args...));
}
template <class... A>
std::int32_t comGetInt(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asInt(comGetVariant(h, name, args...));
}
template <class... A>
bool comGetBool(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asBool(comGetVariant(h, name, args...));
}
template <class... A>
ComObjectHolder comGetObject(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asObject(comGetVariant(h, name, args...));
}
template <class... A>
ByteArray comGetBytes(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asBytes(comGetVariant(h, name, args...));
}

// Write: property write, by-reference write, then method. True when one succeeded.
inline bool comSetProperty(const ComObjectHolder& h, std::string_view name, const ComArg& value) {
  return com_detail::write(h, name, std::span<const ComArg>(&value, 1));
}

// Calls: method, property read, property write, by-reference write.
template <class... A>
VariantValue comCallVariant(const ComObjectHolder& h, std::string_view name, const A&... args) {
  VariantValue r;
  com_detail::call(h, name, com_detail::pack(args...), r);
  return r;
}
// A call whose result is not wanted; true when it succeeded.
template <class... A>
bool comCall(const ComObjectHolder& h, std::string_view name, const A&... args) {
  VariantValue r;
  return com_detail::call(h, name, com_detail::pack(args...), r);
}
template <class... A>
GbkText comCallText(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asText(comCallVariant(h, name, args...));
}
template <class... A>
double comCallNumber(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asNumber(comCallVariant(h, name, args...));
}
template <class... A>
bool comCallBool(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asBool(comCallVariant(h, name, args...));
}
template <class... A>
ComObjectHolder comCallObject(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asObject(comCallVariant(h, name, args...));
}
template <class... A>
ByteArray comCallBytes(const ComObjectHolder& h, std::string_view name, const A&... args) {
  return com_detail::asBytes(comCallVariant(h, name, args...));
}
