#include "script/script_json.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "script/detail/json_key.h"
#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"
#include "script/detail/json_value.h"

namespace script::detail {

// What an object and its copies share.
struct Document {
  Value root{Kind::object};
};

}  // namespace script::detail

namespace detail = script::detail;
using detail::Found;
using detail::Kind;
using detail::Reach;
using detail::Value;

namespace {

bool isEmptyKey(std::optional<std::string_view> key) { return !key || detail::untilZero(*key).empty(); }

// A value text to be stored: a string, or with the JSON flag the value of a JSON text.
detail::ReadOutcome incomingValue(std::string_view text, bool asJson, Value& out) {
  if (!asJson) {
    out = Value::fromString(detail::utf8FromGbkText(text));
    return detail::ReadOutcome::value;
  }
  return detail::readJson(detail::utf8FromGbkText(text), out);
}

GbkText jsonTextOf(const Found& found) {
  if (found.reach != Reach::present) return {};
  std::string text;
  detail::writeJson(*found.value, text);
  return detail::gbkFromTreeText(text);
}

GbkText plainTextOf(const Found& found) {
  if (found.reach != Reach::present) return {};
  return detail::gbkFromTreeText(detail::plainText(*found.value));
}

}  // namespace

ScriptJson::ScriptJson() { jsonInit(); }

ScriptJson::~ScriptJson() = default;

ScriptJson::ScriptJson(ScriptJson&&) noexcept = default;
ScriptJson& ScriptJson::operator=(ScriptJson&&) noexcept = default;

void ScriptJson::jsonInit() {
  variableName_ = "da";
  jsonCreateEngine();
}

ScriptJson ScriptJson::jsonCopy() const {
  ScriptJson copy;
  copy.variableName_ = variableName_;
  copy.document_ = document_;
  return copy;
}

void ScriptJson::jsonCreateEngine() { document_ = std::make_shared<detail::Document>(); }

bool ScriptJson::jsonParse(std::string_view text) {
  if (!document_) return false;
  document_ = std::make_shared<detail::Document>();
  Value& root = document_->root;
  root = Value(Kind::null);
  Value read;
  switch (detail::readJson(detail::utf8FromGbkText(text), read)) {
    case detail::ReadOutcome::value:
      root = std::move(read);
      break;
    case detail::ReadOutcome::empty:
      root = Value();
      break;
    case detail::ReadOutcome::notJson:
      break;
  }
  return !root.isVoid();
}

GbkText ScriptJson::jsonStringify() const {
  if (!document_) return {};
  return jsonTextOf({Reach::present, &document_->root});
}

// ---------------------------------------------------------------------------------------
// Following keys

namespace {

Found locate(const std::shared_ptr<detail::Document>& document, std::string_view key,
             detail::KeyStart start) {
  if (!document) return {Reach::unreachable, nullptr};
  std::optional<detail::Key> steps = detail::parseKey(key, start);
  if (!steps) return {Reach::unreachable, nullptr};
  return detail::follow(document->root, *steps);
}

// An empty key means the document itself; any other begins with a name.
Found locateOrDocument(const std::shared_ptr<detail::Document>& document,
                       std::optional<std::string_view> key) {
  if (!document) return {Reach::unreachable, nullptr};
  if (isEmptyKey(key)) return {Reach::present, &document->root};
  return locate(document, *key, detail::KeyStart::nameOnly);
}

// The element `index` of the value at `key` (or the member named by its digits).
Found locateElement(const std::shared_ptr<detail::Document>& document, int index,
                    std::optional<std::string_view> key) {
  Found base = locateOrDocument(document, key);
  if (base.reach != Reach::present) return {Reach::unreachable, nullptr};
  return detail::step(*base.value, detail::indexStep(index));
}

}  // namespace

double ScriptJson::jsonGetNumber(std::string_view key) const {
  Found found = locate(document_, key, detail::KeyStart::nameOnly);
  return found.reach == Reach::present ? detail::numberOf(*found.value) : 0;
}

GbkText ScriptJson::jsonGetJson(std::string_view key) const {
  return jsonTextOf(locate(document_, key, detail::KeyStart::nameOnly));
}

GbkText ScriptJson::jsonGetText(std::string_view key, std::optional<bool> asJson) const {
  Found found = locate(document_, key, detail::KeyStart::nameOrIndex);
  return asJson.value_or(false) ? jsonTextOf(found) : plainTextOf(found);
}

int ScriptJson::jsonCount(std::optional<std::string_view> key) const {
  if (!document_) return 0;
  Found found = isEmptyKey(key) ? Found{Reach::present, &document_->root}
                                : locate(document_, *key, detail::KeyStart::nameOrIndex);
  if (found.reach != Reach::present) return 0;
  const Value& value = *found.value;
  if (value.kind() == Kind::object) return static_cast<int>(value.object().members.size());
  if (value.kind() != Kind::array) return 0;
  int count = 0;
  for (const Value& element : value.array().elements) count += element.kind() != Kind::gap;
  return count;
}

bool ScriptJson::jsonHas(std::string_view key) const {
  Found found = locate(document_, key, detail::KeyStart::nameOnly);
  return found.reach == Reach::present && !found.value->isVoid();
}

int ScriptJson::jsonMemberNames(TextArray* names, std::optional<std::string_view> key) const {
  TextArray result;
  Found found = locateOrDocument(document_, key);
  if (found.reach == Reach::present) {
    const Value& value = *found.value;
    if (value.kind() == Kind::object) {
      for (const detail::Member& member : value.object().members) {
        result.push_back(detail::gbkFromTreeText(member.name));
      }
    } else if (value.kind() == Kind::array) {
      const auto& elements = value.array().elements;
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].kind() != Kind::gap) result.push_back(std::to_string(i));
      }
    }
  }
  int count = static_cast<int>(result.size());
  if (names) *names = std::move(result);
  return count;
}

int ScriptJson::jsonTypeOf(std::optional<std::string_view> key) const {
  Found found = locateOrDocument(document_, key);
  if (found.reach == Reach::unreachable) return kTypeOther;
  if (found.reach == Reach::missing) return kTypeNone;
  switch (found.value->kind()) {
    case Kind::string: return kTypeString;
    case Kind::number: return kTypeNumber;
    case Kind::object: return kTypeObject;
    case Kind::array: return kTypeArray;
    case Kind::boolFalse:
    case Kind::boolTrue: return kTypeOther;
    default: return kTypeNone;
  }
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Stores `value` where `key` (first step a name) points; nothing when it cannot go there.
void storeAt(const std::shared_ptr<detail::Document>& document, std::string_view key, Value value) {
  if (!document) return;
  std::optional<detail::Key> steps = detail::parseKey(key, detail::KeyStart::nameOnly);
  if (!steps) return;
  Found parent = detail::follow(document->root, *steps, steps->size() - 1);
  if (parent.reach != Reach::present) return;
  if (Value* slot = detail::storageSlot(*parent.value, steps->back())) *slot = std::move(value);
}

}  // namespace

void ScriptJson::jsonSetText(std::string_view key, std::string_view value, std::optional<bool> asJson) {
  bool json = asJson.value_or(false);
  if (json && detail::untilZero(value).empty()) value = "{}";
  Value incoming;
  if (incomingValue(value, json, incoming) == detail::ReadOutcome::notJson) return;
  storeAt(document_, key, std::move(incoming));
}

void ScriptJson::jsonSetJson(std::string_view key, std::string_view json) {
  Value incoming;
  if (incomingValue(json, true, incoming) == detail::ReadOutcome::notJson) return;
  storeAt(document_, key, std::move(incoming));
}

void ScriptJson::jsonSetNumber(std::string_view key, double number) {
  if (!std::isfinite(number)) return;
  storeAt(document_, key, Value::fromNumber(detail::roundTo13Digits(number)));
}

void ScriptJson::jsonPush(std::string_view value, std::optional<std::string_view> key,
                          std::optional<bool> asJson) {
  if (!document_) return;
  Value incoming;
  detail::ReadOutcome outcome = incomingValue(value, asJson.value_or(false), incoming);
  if (outcome == detail::ReadOutcome::notJson) return;

  Value* target = &document_->root;
  if (!isEmptyKey(key)) {
    std::optional<detail::Key> steps = detail::parseKey(*key, detail::KeyStart::nameOnly);
    if (!steps) return;
    Found found = detail::follow(document_->root, *steps);
    if (found.reach == Reach::unreachable) return;
    if (found.reach == Reach::present && found.value->kind() == Kind::array) {
      target = found.value;
    } else {
      Found parent = detail::follow(document_->root, *steps, steps->size() - 1);
      if (parent.reach != Reach::present) return;
      target = detail::storageSlot(*parent.value, steps->back());
      if (!target) return;
    }
  }
  if (target->kind() != Kind::array) *target = Value(Kind::array);
  if (outcome == detail::ReadOutcome::value) target->array().elements.push_back(std::move(incoming));
}

ScriptJson ScriptJson::jsonGetObject(std::string_view key) const {
  ScriptJson object;
  Found found = locate(document_, key, detail::KeyStart::nameOrIndex);
  object.document_->root = found.reach == Reach::present ? found.value->cloneAsJson() : Value();
  return object;
}

ScriptJson ScriptJson::jsonElementObject(int index, std::optional<std::string_view> key) const {
  ScriptJson object;
  Found found = locateElement(document_, index, key);
  object.document_->root = found.reach == Reach::present ? found.value->cloneAsJson() : Value();
  return object;
}

GbkText ScriptJson::jsonElementText(int index, std::optional<std::string_view> key,
                                    std::optional<bool> asJson) const {
  Found found = locateElement(document_, index, key);
  return asJson.value_or(false) ? jsonTextOf(found) : plainTextOf(found);
}

void ScriptJson::jsonSetElement(int index, std::string_view value, std::optional<bool> asJson) {
  if (!document_) return;
  Value incoming;
  if (incomingValue(value, asJson.value_or(false), incoming) != detail::ReadOutcome::value) return;
  if (Value* slot = detail::storageSlot(document_->root, detail::indexStep(index))) {
    *slot = std::move(incoming);
  }
}

void ScriptJson::jsonRemoveAt(int index) {
  if (!document_ || document_->root.kind() != Kind::array) return;
  auto& elements = document_->root.array().elements;
  auto length = static_cast<long long>(elements.size());
  long long at = index < 0 ? std::max(length + index, 0LL) : index;
  if (at < length) elements.erase(elements.begin() + at);
}

void ScriptJson::jsonReset(int typeCode) {
  if (!document_) return;
  if (typeCode == kTypeNone || typeCode == kTypeObject) {
    document_->root = Value(Kind::object);
  } else if (typeCode == kTypeArray) {
    document_->root = Value(Kind::array);
  }
}

void ScriptJson::jsonAssign(std::string_view value, std::optional<bool> asJson) {
  if (!document_) return;
  Value incoming;
  if (incomingValue(value, asJson.value_or(false), incoming) != detail::ReadOutcome::value) return;
  document_->root = std::move(incoming);
}

void ScriptJson::jsonClear() {
  if (document_) document_->root = Value(Kind::object);
}
