#include "script/detail/json_value.h"

#include <cmath>
#include <functional>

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

std::size_t hashName(std::string_view name) { return std::hash<std::string_view>{}(name); }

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
