#include "platform/com/com_object.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/com_classes.h"

namespace {

std::string foldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return folded;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

struct ClassRegistry {
  std::mutex mutex;
  std::map<std::string, ComClassFactory> classes;  // keyed by folded ProgID

  ClassRegistry() {
    for (const BuiltInComClass& c : builtInComClasses()) classes[foldCase(c.progId)] = c.factory;
  }
};

ClassRegistry& registry() {
  static ClassRegistry& instance = *new ClassRegistry;  // threads may outlive statics
  return instance;
}

// Arguments as the object receives them: trailing omitted ones dropped, inner omitted
// ones marked missing.
std::vector<VariantValue> passedArguments(std::span<const ComArg> args) {
  std::size_t count = args.size();
  while (count > 0 && !args[count - 1].value()) --count;
  std::vector<VariantValue> passed;
  passed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    passed.push_back(args[i].value() ? *args[i].value() : VariantValue::missing());
  }
  return passed;
}

// Tries each kind in order until one succeeds; every failure, a thrown one included,
// ends as false with an empty result.
bool dispatch(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args,
              std::initializer_list<ComInvokeKind> kinds, VariantValue& result) {
  result = VariantValue();
  if (comInitCount() <= 0 || comIsEmpty(holder)) return false;
  try {
    ComObject& object = *holder.object();
    const ComMemberInfo* member = nullptr;
    for (const ComMemberInfo& m : object.members()) {
      if (sameName(m.name, name)) {
        member = &m;
        break;
      }
    }
    if (member == nullptr) return false;
    const std::vector<VariantValue> passed = passedArguments(args);
    for (ComInvokeKind kind : kinds) {
      VariantValue out;
      if (object.invoke(member->id, kind, passed, out)) {
        result = std::move(out);
        return true;
      }
    }
  } catch (...) {
  }
  result = VariantValue();
  return false;
}

}  // namespace

bool comRegisterClass(std::string_view progId, ComClassFactory factory) {
  if (progId.empty() || !factory) return false;
  ClassRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes[foldCase(progId)] = std::move(factory);
  return true;
}

bool comCreate(ComObjectHolder& holder, std::string_view progId) {
  if (comInitCount() <= 0) return false;
  ComClassFactory factory;
  {
    ClassRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.classes.find(foldCase(progId));
    if (found == r.classes.end()) return false;
    factory = found->second;
  }
  try {
    std::shared_ptr<ComObject> object = factory();
    if (!object) return false;
    holder.object_ = std::move(object);
    return true;
  } catch (...) {
    return false;
  }
}

void comClear(ComObjectHolder& holder) { holder.object_.reset(); }

void comCopy(ComObjectHolder& target, const ComObjectHolder& source) {
  target.object_ = source.object_;
}

bool comIsEmpty(const ComObjectHolder& holder) { return !holder.object(); }

namespace com_detail {

bool read(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args,
          VariantValue& result) {
  return dispatch(holder, name, args, {ComInvokeKind::propertyGet, ComInvokeKind::method},
                  result);
}

bool write(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args) {
  VariantValue ignored;
  return dispatch(holder, name, args,
                  {ComInvokeKind::propertyPut, ComInvokeKind::propertyPutRef,
                   ComInvokeKind::method},
                  ignored);
}

bool call(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args,
          VariantValue& result) {
  return dispatch(holder, name, args,
                  {ComInvokeKind::method, ComInvokeKind::propertyGet, ComInvokeKind::propertyPut,
                   ComInvokeKind::propertyPutRef},
                  result);
}

GbkText asText(const VariantValue& value) { return variantToText(value); }
double asNumber(const VariantValue& value) { return variantToNumber(value); }
std::int32_t asInt(const VariantValue& value) { return value.toInt().value_or(0); }
bool asBool(const VariantValue& value) { return variantToBool(value); }

ComObjectHolder asObject(const VariantValue& value) {
  if (value.kind() != VariantValue::Kind::object) return {};
  return ComObjectHolder(value.objectValue());
}

ByteArray asBytes(const VariantValue& value) {
  if (value.kind() != VariantValue::Kind::bytes) return {};
  return value.bytesValue();
}

}  // namespace com_detail
