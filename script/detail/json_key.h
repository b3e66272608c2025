// Keys: paths of member names and array indexes ('list[0].id', "[1]", "a['x y']").
//
// A key is checked against its grammar before anything is looked up, and is only ever
// followed as a path: nothing in it is evaluated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/detail/json_value.h"

namespace script::detail {

struct KeyStep {
  enum class Type { name, index, quotedName };
  Type type;
  std::string name;     // UTF-8; for an index step the integer as written
  std::int64_t index;   // index steps only; saturated far beyond any array length
};

using Key = std::vector<KeyStep>;

enum class KeyStart { nameOnly, nameOrIndex };

// The steps of a non-empty GBK key, or nothing when it does not follow the grammar.
std::optional<Key> parseKey(std::string_view gbkKey, KeyStart start);

// An index step for the index (jsonElementObject, jsonSetElement).
KeyStep indexStep(int index);

enum class Reach { present, missing, unreachable };

struct Found {
  Reach reach;
  Value* value;  // present only
};

// Follows the first `count` steps of `key` from `root`, a value of `arena`'s document.
Found follow(Arena& arena, Value& root, const Key& key, std::size_t count);
Found follow(Arena& arena, Value& root, const Key& key);

// One step from a value.
Found step(Arena& arena, Value& from, const KeyStep& step);

// Where a write of `step` on `container` goes: an object's member (added at the end when
// new), or an array's element (the array grown with gaps when the index lies at or
// beyond its end, up to kMaxGrownLength; capacity doubles, so filling an array index by
// index is linear). The slot holds no value or the value to be replaced; null when
// nothing may be stored there.
Value* storageSlot(Arena& arena, Value& container, const KeyStep& step);

// Writes beyond an array's end reach indexes below this (16 bytes an element: 64 MiB).
inline constexpr std::int64_t kMaxGrownLength = std::int64_t{1} << 22;

}  // namespace script::detail
