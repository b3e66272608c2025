#include "script/detail/json_value.h"

#include <cmath>
#include <cstring>
#include <random>

namespace script::detail {

Value::Value(Kind kind) : kind_(kind), number_(0) {
  if (kind == Kind::object) {
    object_ = new Object;
  } else if (kind == Kind::array) {
    array_ = new Array;
  } else if (kind == Kind::string) {
    string_ = new std::string;
  }
}

Value Value::fromNumber(double number) noexcept {
  Value value;
  value.kind_ = Kind::number;
  value.number_ = number;
  return value;
}

Value Value::fromString(std::string text) {
  Value value;
  value.string_ = new std::string(std::move(text));
  value.kind_ = Kind::string;
  return value;
}

// Containers are taken apart level by level: the children that are containers are
// detached onto a work list before their parent is freed, so freeing never recurses.
struct TreeRelease {
  struct Pending {
    Kind kind;
    void* node;
  };
  std::vector<Pending> pending;

  void detach(Value& value) {
    if (value.kind_ == Kind::object) {
      pending.push_back({Kind::object, value.object_});
      value.kind_ = Kind::noValue;
    } else if (value.kind_ == Kind::array) {
      pending.push_back({Kind::array, value.array_});
      value.kind_ = Kind::noValue;
    }
  }

  void run() {
    while (!pending.empty()) {
      Pending item = pending.back();
      pending.pop_back();
      if (item.kind == Kind::object) {
        auto* object = static_cast<Object*>(item.node);
        for (Member& member : object->members) detach(member.value);
        delete object;
      } else {
        auto* array = static_cast<Array*>(item.node);
        for (Value& element : array->elements) detach(element);
        delete array;
      }
    }
  }
};

void Value::release() noexcept {
  if (kind_ == Kind::string) {
    delete string_;
  } else {
    TreeRelease release;
    release.detach(*this);
    release.run();
  }
  kind_ = Kind::noValue;
}

namespace {

// One leaf as its JSON text would read back.
Value cloneLeaf(const Value& source) {
  switch (source.kind()) {
    case Kind::boolFalse:
    case Kind::boolTrue:
      return Value(source.kind());
    case Kind::number: {
      double number = source.number();
      if (!std::isfinite(number)) return Value(Kind::null);
      return Value::fromNumber(number == 0 ? 0.0 : number);
    }
    case Kind::string:
      return Value::fromString(source.string());
    default:
      return Value(Kind::null);
  }
}

}  // namespace

Value Value::cloneAsJson() const {
  if (kind_ == Kind::noValue || kind_ == Kind::gap) return Value();
  if (!isContainer()) return cloneLeaf(*this);

  // Frames hold the source container and the copy being filled; the copy's node pointer
  // is stable while its children are added.
  struct Frame {
    const Value* source;
    Value* target;
    std::size_t next;
  };
  Value root(kind_);
  std::vector<Frame> stack{{this, &root, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Value* child = nullptr;
    Value* slot = nullptr;
    if (frame.source->kind() == Kind::object) {
      auto& from = frame.source->object().members;
      auto& to = frame.target->object();
      while (frame.next < from.size() && from[frame.next].value.kind() == Kind::noValue) {
        ++frame.next;
      }
      if (frame.next == from.size()) {
        stack.pop_back();
        continue;
      }
      const Member& member = from[frame.next++];
      child = &member.value;
      slot = &to.add(member.name).value;
    } else {
      auto& from = frame.source->array().elements;
      auto& to = frame.target->array().elements;
      if (frame.next == from.size()) {
        stack.pop_back();
        continue;
      }
      child = &from[frame.next++];
      to.emplace_back();
      slot = &to.back();
    }
    if (child->isContainer()) {
      *slot = Value(child->kind());
      // `frame` may dangle after the push; nothing uses it past here.
      stack.push_back({child, slot, 0});
    } else {
      *slot = cloneLeaf(*child);
    }
  }
  return root;
}

namespace {

// SipHash-1-3 under a key drawn once per process: member names come from replies we do
// not control, and a fixed hash would let a crafted reply pile every name on one probe
// chain.
struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

const SipKey& sipKey() {
  static const SipKey key = [] {
    std::random_device random;
    auto draw = [&] { return (std::uint64_t{random()} << 32) ^ random(); };
    return SipKey{draw(), draw()};
  }();
  return key;
}

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

std::size_t hashName(std::string_view name) {
  const SipKey& key = sipKey();
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ key.k0;
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ key.k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ key.k0;
  std::uint64_t v3 = 0x7465646279746573ULL ^ key.k1;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  std::size_t size = name.size();
  std::size_t whole = size - size % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, name.data() + i, 8);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t last = std::uint64_t{size & 0xFF} << 56;
  for (std::size_t i = whole; i < size; ++i) {
    last |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i - whole));
  }
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
}

constexpr std::size_t kIndexFrom = 8;  // small objects are searched in order

}  // namespace

std::size_t Object::find(std::string_view name) const {
  if (slots_.empty()) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].name == name) return i;
    }
    return npos;
  }
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hashName(name) & mask;; i = (i + 1) & mask) {
    std::uint32_t slot = slots_[i];
    if (slot == 0) return npos;
    if (members[slot - 1].name == name) return slot - 1;
  }
}

Member& Object::findOrAdd(std::string_view name) {
  std::size_t position = find(name);
  if (position != npos) return members[position];
  return add(std::string(name));
}

Member& Object::add(std::string name) {
  members.push_back(Member{std::move(name), Value()});
  if (!slots_.empty() && members.size() * 2 <= slots_.size()) {
    indexMember(static_cast<std::uint32_t>(members.size() - 1));
  } else if (members.size() > kIndexFrom) {
    rebuildIndex();
  }
  return members.back();
}

void Object::indexMember(std::uint32_t position) {
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hashName(members[position].name) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = position + 1;
}

void Object::rebuildIndex() {
  std::size_t size = 16;
  while (size < members.size() * 4) size *= 2;
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < members.size(); ++i) indexMember(static_cast<std::uint32_t>(i));
}

}  // namespace script::detail
