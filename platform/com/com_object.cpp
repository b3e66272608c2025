/*
 * Keeps the ProgID-to-factory registry and sends every member access made by the header's
 * templates through dispatch. Registration copies the current map under a mutex, adds the class,
 * and publishes the copy atomically. Creation loads the current map with acquire ordering and
 * takes no lock. Older maps stay in the versions list, so a lookup still reading one is never left
 * dangling. Dispatch finds the member by a case-blind name, rebuilds the argument list with
 * PassedArguments, and tries the kinds of access in the order that read, write or call gives it,
 * clearing the result after each refusal.
 */
#include "platform/com/com_object.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/com_classes.h"

namespace {

// Only ASCII A-Z are folded. GBK bytes of 0x80 and above are not in that range, so multibyte names
// compare byte for byte.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string foldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = lowerAscii(c);
  return folded;
}

// Folding never changes the length, so lengths are compared first. After that, each differing pair
// must fold to the same letter: "Type" matches "TYPE", but "Type" does not match "Typo".
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

using ClassMap = std::map<std::string, ComClassFactory, std::less<>>;  // keyed by folded ProgID

// Creations read the classes without a lock (one per search, on any thread): a
// registration publishes a new map and keeps the old ones, which creations under way may
// still be reading. Registrations are few.
struct ClassRegistry {
  std::mutex writeMutex;
  std::vector<std::unique_ptr<const ClassMap>> versions;
  std::atomic<const ClassMap*> current;

  ClassRegistry() {
    auto first = std::make_unique<ClassMap>();
    for (const BuiltInComClass& c : builtInComClasses()) (*first)[foldCase(c.progId)] = c.factory;
    current.store(first.get(), std::memory_order_release);
    versions.push_back(std::move(first));
  }
};

ClassRegistry& registry() {
  static ClassRegistry& instance = *new ClassRegistry;  // threads may outlive statics
  return instance;
}

// Arguments as the object receives them: trailing omitted ones dropped, inner omitted
// ones marked missing. Views of the caller's values, on the stack for the usual few.
class PassedArguments {
 public:
  // For example, the arguments (1, omitted, 2, omitted) become three: 1, missing, 2. If every
  // argument is omitted, none are passed. Up to eight pointers fit in local_, and more spill into
  // the vector.
  explicit PassedArguments(std::span<const ComArg> args) {
    // There is one missing value, never destroyed, and every omitted inner argument points at it.
    static const VariantValue& missing = *new VariantValue(VariantValue::missing());
    std::size_t count = args.size();
    while (count > 0 && args[count - 1].value() == nullptr) --count;
    const VariantValue** values = local_.data();
    if (count > local_.size()) {
      spilled_.resize(count);
      values = spilled_.data();
    }
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = args[i].value() != nullptr ? args[i].value() : &missing;
    }
    // args_ points into local_ or spilled_. This is why copying is deleted: a copy would go on
    // pointing into the original's storage.
    args_ = ComArgs(std::span<const VariantValue* const>(values, count));
  }
  PassedArguments(const PassedArguments&) = delete;
  PassedArguments& operator=(const PassedArguments&) = delete;

  ComArgs args() const { return args_; }

 private:
  std::array<const VariantValue*, 8> local_{};
  std::vector<const VariantValue*> spilled_;
  ComArgs args_;
};

// Tries each kind in order until one succeeds; every failure, a thrown one included,
// ends as false with an empty result.
bool dispatch(const ComObjectHolder& holder, std::string_view name, std::span<const ComArg> args,
              std::initializer_list<ComInvokeKind> kinds, VariantValue& result) {
  // The result is cleared on entry, so every false return leaves it empty, whatever it held
  // before.
  if (!result.isEmpty()) result = VariantValue();
  if (comInitCount() <= 0 || comIsEmpty(holder)) return false;
  try {
    ComObject& object = *holder.object();
    const ComMemberInfo* member = nullptr;
    // The first member whose name matches wins, so a later entry with a duplicate name is never
    // reached.
    for (const ComMemberInfo& m : object.members()) {
      if (sameName(m.name, name)) {
        member = &m;
        break;
      }
    }
    if (member == nullptr) return false;
    const PassedArguments passed(args);
    for (ComInvokeKind kind : kinds) {
      if (object.invoke(member->id, kind, passed.args(), result)) return true;
      if (!result.isEmpty()) result = VariantValue();  // a refusal may have left a value
    }
  } catch (...) {
  }
  // This is reached when every kind refused or something threw, either of which can leave a
  // partial value behind.
  if (!result.isEmpty()) result = VariantValue();
  return false;
}

}  // namespace

bool comRegisterClass(std::string_view progId, ComClassFactory factory) {
  if (progId.empty() || !factory) return false;
  ClassRegistry& r = registry();
  std::lock_guard lock(r.writeMutex);
  // A relaxed load is enough here, because only writers replace current, and they hold writeMutex.
  auto next = std::make_unique<ClassMap>(*r.current.load(std::memory_order_relaxed));
  (*next)[foldCase(progId)] = std::move(factory);
  // This release store pairs with the acquire load in comCreate, so a reader that sees the new map
  // also sees its entries.
  r.current.store(next.get(), std::memory_order_release);
  r.versions.push_back(std::move(next));
  return true;
}

bool comCreate(ComObjectHolder& holder, std::string_view progId) {
  if (comInitCount() <= 0) return false;
  // Creation is frequent (an engine object per search): a short ProgID is folded on the
  // stack.
  std::array<char, 64> buffer;
  std::string longName;
  std::string_view folded;
  // A ProgID of up to 64 characters is folded into the buffer, and a longer one into a heap
  // string. The map's std::less<> comparator lets find take the view directly.
  if (progId.size() <= buffer.size()) {
    for (std::size_t i = 0; i < progId.size(); ++i) buffer[i] = lowerAscii(progId[i]);
    folded = std::string_view(buffer.data(), progId.size());
  } else {
    longName = foldCase(progId);
    folded = longName;
  }
  const ClassMap& classes = *registry().current.load(std::memory_order_acquire);
  const auto found = classes.find(folded);
  if (found == classes.end()) return false;
  // If the factory throws or returns null, creation fails and the holder keeps its old object.
  try {
    std::shared_ptr<ComObject> object = found->second();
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
  // Property read is tried before method, so a member that accepts both answers as a property.
  return dispatch(holder, name, args, {ComInvokeKind::propertyGet, ComInvokeKind::method},
                  result);
}

// The new value is the only argument, and any result the object yields is dropped.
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
// A value that does not convert to an integer reads as 0.
std::int32_t asInt(const VariantValue& value) { return value.toInt().value_or(0); }
bool asBool(const VariantValue& value) { return variantToBool(value); }

ComObjectHolder asObject(const VariantValue& value) {
  if (value.kind() != VariantValue::Kind::object) return {};
  return ComObjectHolder(value.objectValue());
}

ComObjectHolder asObject(VariantValue&& value) { return ComObjectHolder(value.takeObject()); }

// Any variant that is not a byte array gives an empty array.
ByteArray asBytes(const VariantValue& value) {
  if (value.kind() != VariantValue::Kind::bytes) return {};
  return value.bytesValue();
}

}  // namespace com_detail
