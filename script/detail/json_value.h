// The document tree behind ScriptJson.
//
// A value is 16 bytes and holds no memory of its own: strings, member lists and element
// lists live in the document's arena, and whoever replaces or drops a value gives its
// blocks back (release). Texts inside the tree are UTF-8; a lone surrogate (possible in
// a JavaScript string) is kept in the generalised form (three bytes ED A0..BF xx), so
// nothing is lost. A string value whose every character is ASCII or a code of code page
// 936 may instead be kept as those GBK bytes (Form::gbk): the same characters, in the
// form texts come in and go out in, at two bytes a Chinese character instead of three.
// Member names are always UTF-8. Trees are released and copied without recursion: a
// document may nest as deep as its text does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "script/detail/json_arena.h"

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

struct ArrayBlock;
struct ObjectBlock;
struct Member;

// How a string value's bytes spell its characters.
enum class Form : std::uint8_t {
  utf8,
  gbk,  // ASCII and two-byte codes of code page 936 only, each a character of the table
};

struct Value {
  union {
    double number;
    const char* chars;    // string: `size` bytes, UTF-8 or GBK as `form` says
    ArrayBlock* array;    // null while the array has never held an element
    ObjectBlock* object;  // null while the object has never held a member
  };
  std::uint32_t size;  // bytes of a string, elements of an array, members of an object
  Kind kind;
  Form form;  // strings only

  // No value, a gap and null are the values every key step stops at.
  bool isVoid() const noexcept { return kind <= Kind::null; }
  bool isContainer() const noexcept { return kind == Kind::object || kind == Kind::array; }
  std::string_view string() const noexcept { return {chars, size}; }
};
static_assert(sizeof(Value) == 16);

inline Value makeValue(Kind kind) noexcept {
  Value value;
  value.number = 0;
  value.size = 0;
  value.kind = kind;
  value.form = Form::utf8;
  return value;
}
inline Value makeNumber(double number) noexcept {
  Value value = makeValue(Kind::number);
  value.number = number;
  return value;
}
inline Value makeBool(bool truth) noexcept { return makeValue(truth ? Kind::boolTrue : Kind::boolFalse); }

// A member name is a block of its own: its length, a count of the members that share it
// (members of one read that bear the same name share one block), then its UTF-8 bytes.
// So a member is 24 bytes, and a name repeated in every record of a reply is kept once.
struct NameHeader {
  std::uint32_t length;
  std::uint32_t shares;
};

inline std::string_view nameText(const char* name) noexcept {
  std::uint32_t length;
  std::memcpy(&length, name, sizeof length);
  return {name + sizeof(NameHeader), length};
}

struct Member {
  const char* name;
  Value value;

  std::string_view nameView() const noexcept { return nameText(name); }
};

// An element list: its capacity, how many of its elements are gaps, the elements.
struct ArrayBlock {
  std::uint32_t capacity;
  std::uint32_t gaps;
  Value* elements() noexcept { return reinterpret_cast<Value*>(this + 1); }
};
static_assert(sizeof(ArrayBlock) == 8);

// A member list in document order with unique names. Objects beyond a few members get a
// hash index on their first lookup; members are only ever added or given a new value,
// never removed, so the index only grows.
struct ObjectBlock {
  std::uint32_t capacity;
  std::uint32_t indexSize;  // slots of `index`, a power of two; 0: no index
  std::uint32_t* index;     // 0 = free, else member position + 1
  Member* members() noexcept { return reinterpret_cast<Member*>(this + 1); }
};
static_assert(sizeof(ObjectBlock) == 16);

inline Value* elementsOf(const Value& array) noexcept {
  return array.array ? array.array->elements() : nullptr;
}
inline Member* membersOf(const Value& object) noexcept {
  return object.object ? object.object->members() : nullptr;
}

// A string value copied into the arena, its bytes in `form`.
Value makeString(Arena& arena, std::string_view text, Form form = Form::utf8);
// A new member name (shared by none yet), another share of one, and the giving back of a
// share: the block goes back with the last.
const char* makeName(Arena& arena, std::string_view utf8);
const char* shareName(const char* name) noexcept;
void releaseName(Arena& arena, const char* name) noexcept;

// Gives back everything `value` holds and leaves it no value.
void releaseBlocks(Arena& arena, Value& value) noexcept;
inline void release(Arena& arena, Value& value) noexcept {
  if (value.kind >= Kind::string) releaseBlocks(arena, value);
  value.kind = Kind::noValue;
}
// `slot` := `value`, giving back what the slot held.
inline void assign(Arena& arena, Value& slot, Value value) noexcept {
  release(arena, slot);
  slot = value;
}

// Member lookup: its position, or npos. A large object gets its index here.
inline constexpr std::size_t npos = static_cast<std::size_t>(-1);
std::size_t findMember(Arena& arena, Value& object, std::string_view name);
// The member of that name, added at the end with no value when there is none.
Member& findOrAddMember(Arena& arena, Value& object, std::string_view name);

// Grows the array to `size` elements, the new ones gaps (capacity doubles as needed).
void growArray(Arena& arena, Value& array, std::size_t size);
// Appends a value (capacity doubles as needed).
void appendElement(Arena& arena, Value& array, Value element);
// Removes one element and closes the gap.
void removeElement(Arena& arena, Value& array, std::size_t position) noexcept;
// Elements that are not gaps.
std::size_t countElements(const Value& array) noexcept;
// Marks a gap as taken by a value about to be stored there.
void claimElement(Value& array, std::size_t position) noexcept;

// A copy in `arena` that reads back as this value's JSON text would: members with no
// value left out, gaps and non-finite numbers become null, minus zero becomes zero.
Value cloneAsJson(const Value& value, Arena& arena);

// The most a string, an array or an object may hold.
inline constexpr std::size_t kMaxSize = 0xFFFFFFFFu;

}  // namespace script::detail
