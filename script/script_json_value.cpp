/*
 * Keeps the tree's containers, strings and member names in arena blocks, and grows, searches,
 * edits, frees and copies them. An array or object owns one block: a header followed by trailing
 * slots sized by its capacity, while the value itself holds the count in use. Blocks are released
 * with the byte count of their capacity, matching how they were allocated. An object larger than
 * kLinearUpTo gets a hash index built on its first lookup; the index slots hold position + 1, with
 * 0 meaning empty. Names carry a share count, and freeing and copying walk the tree with an
 * explicit list or stack instead of recursing.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "script/detail/json_hash.h"
#include "script/detail/json_value.h"

namespace script::detail {

namespace {

constexpr std::size_t kLinearUpTo = 8;  // objects up to this size are searched in order

std::size_t arrayBytes(std::size_t capacity) { return sizeof(ArrayBlock) + capacity * sizeof(Value); }
// Allocation and release must pass the same capacity so the arena sees the same byte count.
std::size_t objectBytes(std::size_t capacity) { return sizeof(ObjectBlock) + capacity * sizeof(Member); }

// The new capacity is at least what is needed, otherwise double the old one, never below 4, and
// capped at kMaxSize: capacity 0 needing 1 gives 4, capacity 4 needing 5 gives 8, and capacity 10
// needing 25 gives 25.
std::size_t grownCapacity(std::size_t capacity, std::size_t needed) {
  std::size_t grown = std::max<std::size_t>({needed, capacity * 2, 4});
  return std::min(grown, kMaxSize);
}

// Frees one container's block together with its strings, member names and index. Child containers
// are pushed onto pending for the caller's loop instead of being freed here. A null block is an
// empty container with nothing to free.
void releaseContainer(Arena& arena, const Value& container, std::vector<Value>& pending) noexcept {
  auto releaseChild = [&](const Value& child) {
    if (child.kind == Kind::string) {
      arena.release(const_cast<char*>(child.chars), child.size);
    } else if (child.isContainer()) {
      pending.push_back(child);
    }
  };
  if (container.kind == Kind::array) {
    ArrayBlock* block = container.array;
    if (!block) return;
    Value* elements = block->elements();
    for (std::uint32_t i = 0; i < container.size; ++i) releaseChild(elements[i]);
    arena.release(block, arrayBytes(block->capacity));
  } else {
    ObjectBlock* block = container.object;
    if (!block) return;
    Member* members = block->members();
    for (std::uint32_t i = 0; i < container.size; ++i) {
      releaseName(arena, members[i].name);
      releaseChild(members[i].value);
    }
    if (block->index) arena.release(block->index, block->indexSize * sizeof(std::uint32_t));
    arena.release(block, objectBytes(block->capacity));
  }
}

// Linear probing: the member goes in the first empty slot from its hash, stored as position + 1 so
// that 0 can mark an empty slot. The index must have a free slot, or this loop never ends.
void indexMember(ObjectBlock& block, std::uint32_t position) {
  std::size_t mask = block.indexSize - 1;
  std::size_t i = hashName(block.members()[position].nameView()) & mask;
  while (block.index[i] != 0) i = (i + 1) & mask;
  block.index[i] = position + 1;
}

// The index gets a power of two of at least 16 and at least four slots per member, so it starts at
// most a quarter full: 9 members need 36, which gives 64 slots.
void rebuildIndex(Arena& arena, ObjectBlock& block, std::size_t members) {
  std::size_t size = 16;
  while (size < members * 4) size *= 2;
  if (block.index) arena.release(block.index, block.indexSize * sizeof(std::uint32_t));
  block.index = static_cast<std::uint32_t*>(arena.allocate(size * sizeof(std::uint32_t)));
  block.indexSize = static_cast<std::uint32_t>(size);
  std::memset(block.index, 0, size * sizeof(std::uint32_t));
  for (std::size_t i = 0; i < members; ++i) indexMember(block, static_cast<std::uint32_t>(i));
}

}  // namespace

Value makeString(Arena& arena, std::string_view text, Form form) {
  Value value = makeValue(Kind::string);
  value.chars = nullptr;
  value.size = static_cast<std::uint32_t>(text.size());
  value.form = form;
  // An empty string gets no block and a null chars pointer.
  if (!text.empty()) {
    auto* chars = static_cast<char*>(arena.allocate(text.size()));
    std::memcpy(chars, text.data(), text.size());
    value.chars = chars;
  }
  return value;
}

namespace {

std::size_t nameBytes(std::size_t length) { return sizeof(NameHeader) + length; }

// A name block is a NameHeader followed by the name's bytes. The header is copied in and out with
// memcpy, so the block pointer needs no particular alignment.
NameHeader header(const char* name) noexcept {
  NameHeader header;
  std::memcpy(&header, name, sizeof header);
  return header;
}

void setHeader(const char* name, NameHeader header) noexcept {
  std::memcpy(const_cast<char*>(name), &header, sizeof header);
}

}  // namespace

const char* makeName(Arena& arena, std::string_view utf8) {
  auto* name = static_cast<char*>(arena.allocate(nameBytes(utf8.size())));
  // A new name starts with one share.
  setHeader(name, {static_cast<std::uint32_t>(utf8.size()), 1});
  if (!utf8.empty()) std::memcpy(name + sizeof(NameHeader), utf8.data(), utf8.size());
  return name;
}

const char* shareName(const char* name) noexcept {
  NameHeader shared = header(name);
  ++shared.shares;  // a text of 4 GiB holds fewer members than that
  setHeader(name, shared);
  return name;
}

void releaseName(Arena& arena, const char* name) noexcept {
  NameHeader shared = header(name);
  // Releasing the last share frees the block, using the length kept in its header; otherwise the
  // lowered count is written back.
  if (--shared.shares == 0) {
    arena.release(const_cast<char*>(name), nameBytes(shared.length));
  } else {
    setHeader(name, shared);
  }
}

void releaseBlocks(Arena& arena, Value& value) noexcept {
  if (value.kind == Kind::string) {
    arena.release(const_cast<char*>(value.chars), value.size);
  } else if (value.isContainer()) {
    // Level by level: containers met on the way wait on a list, so nothing recurses.
    std::vector<Value> pending{value};
    while (!pending.empty()) {
      Value container = pending.back();
      pending.pop_back();
      releaseContainer(arena, container, pending);
    }
  }
  // Whatever it held, the value is left as noValue and holds no block.
  value = makeValue(Kind::noValue);
}

std::size_t findMember(Arena& arena, Value& object, std::string_view name) {
  ObjectBlock* block = object.object;
  if (!block) return npos;
  Member* members = block->members();
  // Objects of up to kLinearUpTo members are compared in order, and no index is made for them.
  if (object.size <= kLinearUpTo) {
    for (std::uint32_t i = 0; i < object.size; ++i) {
      if (members[i].nameView() == name) return i;
    }
    return npos;
  }
  // A larger object builds its index on its first lookup, which is why the arena is passed in. A
  // probe that reaches an empty slot means the name is absent.
  if (!block->index) rebuildIndex(arena, *block, object.size);
  std::size_t mask = block->indexSize - 1;
  for (std::size_t i = hashName(name) & mask;; i = (i + 1) & mask) {
    std::uint32_t slot = block->index[i];
    if (slot == 0) return npos;
    if (members[slot - 1].nameView() == name) return slot - 1;
  }
}

Member& findOrAddMember(Arena& arena, Value& object, std::string_view name) {
  std::size_t position = findMember(arena, object, name);
  if (position != npos) return membersOf(object)[position];

  ObjectBlock* block = object.object;
  std::size_t size = object.size;
  // A full object, or one with no block yet, gets a new block sized by grownCapacity. Members are
  // copied over, and the index pointer moves with them unchanged, because positions stay the same.
  if (!block || size == block->capacity) {
    std::size_t capacity = grownCapacity(block ? block->capacity : 0, size + 1);
    auto* grown = static_cast<ObjectBlock*>(arena.allocate(objectBytes(capacity)));
    grown->capacity = static_cast<std::uint32_t>(capacity);
    grown->indexSize = 0;
    grown->index = nullptr;
    if (block) {
      std::memcpy(grown->members(), block->members(), size * sizeof(Member));
      grown->indexSize = block->indexSize;
      grown->index = block->index;
      arena.release(block, objectBytes(block->capacity));
    }
    object.object = block = grown;
  }
  // The new member goes last, with a fresh name block and no value yet. The returned reference
  // stays valid only until a later growth releases this block.
  Member& member = block->members()[size];
  member.name = makeName(arena, name);
  member.value = makeValue(Kind::noValue);
  object.size = static_cast<std::uint32_t>(size + 1);
  if (block->index) {
    // An existing index is rebuilt once it would be more than half full; otherwise the member is
    // simply added to it. A 64-slot index takes up to 32 members, and the 33rd rebuilds it at 256
    // slots. Without an index nothing is done here; findMember builds one later.
    if (object.size * 2 > block->indexSize) {
      rebuildIndex(arena, *block, object.size);
    } else {
      indexMember(*block, static_cast<std::uint32_t>(size));
    }
  }
  return member;
}

namespace {

// A new block keeps the elements in use and the gap count.
void reserveElements(Arena& arena, Value& array, std::size_t needed) {
  ArrayBlock* block = array.array;
  if (block && needed <= block->capacity) return;
  std::size_t capacity = grownCapacity(block ? block->capacity : 0, needed);
  auto* grown = static_cast<ArrayBlock*>(arena.allocate(arrayBytes(capacity)));
  grown->capacity = static_cast<std::uint32_t>(capacity);
  grown->gaps = 0;
  if (block) {
    std::memcpy(grown->elements(), block->elements(), array.size * sizeof(Value));
    grown->gaps = block->gaps;
    arena.release(block, arrayBytes(block->capacity));
  }
  array.array = grown;
}

}  // namespace

// Lengthens the array to size by filling with gap values, each one counted in gaps. A size not
// above the current one changes nothing.
void growArray(Arena& arena, Value& array, std::size_t size) {
  if (size <= array.size) return;
  reserveElements(arena, array, size);
  Value* elements = array.array->elements();
  for (std::size_t i = array.size; i < size; ++i) elements[i] = makeValue(Kind::gap);
  array.array->gaps += static_cast<std::uint32_t>(size - array.size);
  array.size = static_cast<std::uint32_t>(size);
}

void appendElement(Arena& arena, Value& array, Value element) {
  reserveElements(arena, array, std::size_t{array.size} + 1);
  array.array->elements()[array.size++] = element;
}

// position must be below size. Removing a gap lowers the gap count; the element is released and
// every later element shifts down one place.
void removeElement(Arena& arena, Value& array, std::size_t position) noexcept {
  Value* elements = elementsOf(array);
  if (elements[position].kind == Kind::gap) --array.array->gaps;
  release(arena, elements[position]);
  std::memmove(elements + position, elements + position + 1, (array.size - position - 1) * sizeof(Value));
  --array.size;
}

std::size_t countElements(const Value& array) noexcept {
  // The elements that are not gaps; an array with no block has none.
  return array.array ? array.size - array.array->gaps : 0;
}

// Turns a gap into a noValue element, which then counts as present; any other element is left as
// it is.
void claimElement(Value& array, std::size_t position) noexcept {
  Value& element = elementsOf(array)[position];
  if (element.kind == Kind::gap) {
    --array.array->gaps;
    element = makeValue(Kind::noValue);
  }
}

namespace {

// One leaf as its JSON text would read back.
Value cloneLeaf(const Value& source, Arena& arena) {
  // Non-finite numbers become null. Negative zero compares equal to 0 and is stored as 0.0.
  // Strings keep their form, and null or any other leaf kind becomes null.
  switch (source.kind) {
    case Kind::boolFalse:
    case Kind::boolTrue:
      return makeValue(source.kind);
    case Kind::number:
      if (!std::isfinite(source.number)) return makeValue(Kind::null);
      return makeNumber(source.number == 0 ? 0.0 : source.number);
    case Kind::string:
      return makeString(arena, source.string(), source.form);
    default:
      return makeValue(Kind::null);
  }
}

// An empty copy of a container with room for what its JSON text holds.
Value cloneShell(const Value& source, Arena& arena) {
  // An array's block has room for every element, because gaps are copied as null. An object's
  // block has room only for members that hold a value, because noValue members are skipped. A
  // result with nothing to hold gets no block.
  Value copy = makeValue(source.kind);
  copy.array = nullptr;
  if (source.kind == Kind::array) {
    if (source.size == 0) return copy;
    auto* block = static_cast<ArrayBlock*>(arena.allocate(arrayBytes(source.size)));
    block->capacity = source.size;
    block->gaps = 0;
    copy.array = block;
  } else {
    Member* members = membersOf(source);
    std::size_t kept = 0;
    for (std::uint32_t i = 0; i < source.size; ++i) kept += members[i].value.kind != Kind::noValue;
    if (kept == 0) return copy;
    auto* block = static_cast<ObjectBlock*>(arena.allocate(objectBytes(kept)));
    block->capacity = static_cast<std::uint32_t>(kept);
    block->indexSize = 0;
    block->index = nullptr;
    copy.object = block;
  }
  return copy;
}

}  // namespace

Value cloneAsJson(const Value& value, Arena& arena) {
  // A missing value or a gap at the top gives noValue, not null.
  if (value.kind == Kind::noValue || value.kind == Kind::gap) return makeValue(Kind::noValue);
  if (!value.isContainer()) return cloneLeaf(value, arena);

  // Each copy gets its whole block first, so a slot being filled never moves.
  struct Frame {
    const Value* source;
    Value* target;
    // The index of the next source child to visit; a frame whose next reaches the source's size is
    // popped.
    std::uint32_t next;
  };
  Value root = cloneShell(value, arena);
  std::vector<Frame> stack{{&value, &root, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.source->size) {
      stack.pop_back();
      continue;
    }
    const Value* child;
    Value* slot;
    if (frame.source->kind == Kind::object) {
      const Member& member = membersOf(*frame.source)[frame.next++];
      // Members without a value are left out, so the copy's size can end up below the source's.
      if (member.value.kind == Kind::noValue) continue;
      // The target's size counts the slots filled so far, so copies are placed in source order.
      Member& copy = membersOf(*frame.target)[frame.target->size++];
      // Each copied member gets its own name block instead of a share of the source's block.
      copy.name = makeName(arena, member.nameView());
      child = &member.value;
      slot = &copy.value;
    } else {
      child = &elementsOf(*frame.source)[frame.next++];
      slot = &elementsOf(*frame.target)[frame.target->size++];
    }
    if (child->isContainer()) {
      *slot = cloneShell(*child, arena);
      stack.push_back({child, slot, 0});  // `frame` may dangle from here on
    } else {
      *slot = cloneLeaf(*child, arena);
    }
  }
  return root;
}

}  // namespace script::detail
