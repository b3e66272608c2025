// The document tree behind ScriptJson.
//
// Texts inside the tree are UTF-8; a lone surrogate (possible in a JavaScript string)
// is kept in the generalised form (three bytes ED A0..BF xx), so nothing is lost.
// Trees are destroyed and copied without recursion: a document may nest as deep as its
// text does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace script::detail {

enum class Kind : std::uint8_t {
  noValue,  // undefined: no value at all
  gap,      // a hole in an array, left by a write beyond its end
  null,
  boolFalse,
  boolTrue,
  number,
  string,
  object,
  array,
};

struct Object;
struct Array;

class Value {
 public:
  Value() noexcept : kind_(Kind::noValue), number_(0) {}
  explicit Value(Kind kind);  // leaves, or a new empty object / array
  static Value fromNumber(double number) noexcept;
  static Value fromBool(bool value) noexcept { return Value(value ? Kind::boolTrue : Kind::boolFalse); }
  static Value fromString(std::string text);

  Value(Value&& other) noexcept : kind_(other.kind_), number_(other.number_) {
    other.kind_ = Kind::noValue;
  }
  Value& operator=(Value&& other) noexcept {
    Value old(std::move(*this));
    kind_ = other.kind_;
    number_ = other.number_;
    other.kind_ = Kind::noValue;
    return *this;
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() {
    if (kind_ >= Kind::string) release();
  }

  Kind kind() const noexcept { return kind_; }
  // No value, a gap and null are the values every key step stops at.
  bool isVoid() const noexcept { return kind_ <= Kind::null; }
  bool isContainer() const noexcept { return kind_ == Kind::object || kind_ == Kind::array; }

  double number() const noexcept { return number_; }
  const std::string& string() const noexcept { return *string_; }
  Object& object() const noexcept { return *object_; }
  Array& array() const noexcept { return *array_; }

  // A copy that reads back as this value's JSON text would: members with no value left
  // out, gaps and non-finite numbers become null, minus zero becomes zero.
  Value cloneAsJson() const;

 private:
  void release() noexcept;
  friend struct TreeRelease;

  Kind kind_;
  union {
    double number_;
    std::string* string_;
    Object* object_;
    Array* array_;
  };
};

struct Member {
  std::string name;
  Value value;
};

// Members in document order with unique names. Members are only ever added or given a
// new value, never removed, so an append-only hash index serves larger objects.
struct Object {
  std::vector<Member> members;

  // Index of the member, or npos.
  std::size_t find(std::string_view name) const;
  // The member of that name, added at the end when there is none.
  Member& findOrAdd(std::string_view name);
  // Adds a member known not to exist yet.
  Member& add(std::string name);

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  void indexMember(std::uint32_t position);
  void rebuildIndex();
  std::vector<std::uint32_t> slots_;  // empty until the object grows; 0 = free, else position + 1
};

struct Array {
  std::vector<Value> elements;
};

}  // namespace script::detail
