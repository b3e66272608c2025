/*
 * Implements ScriptJson over a shared Document, which holds one arena and one tree root; jsonCopy
 * gives a second object the same pointer, so a write through either object is seen by both. Reads
 * turn a key into steps with parseKey and walk them with follow or step. A result that is missing
 * or unreachable gives the empty answer. Writes first build the incoming value in the document's
 * arena, then ask storageSlot for a place beside the parent of the key's last step. When there is
 * no place, the value goes back to the arena. jsonParse and jsonCreateEngine give only this object
 * a new Document, while jsonAssign, jsonReset and jsonClear replace the arena and root inside the
 * shared one.
 */
#include "script/script_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "script/detail/json_key.h"
#include "script/detail/json_text.h"
#include "script/detail/json_utf8.h"
#include "script/detail/json_value.h"

namespace script::detail {

// What an object and its copies share: the tree and the arena its blocks come from.
struct Document {
  // Owns every block of the tree under root, so replacing the arena drops the whole old tree at
  // once instead of value by value.
  Arena arena;
  Value root = emptyContainer(Kind::object);
  std::size_t textSize = 0;  // GBK bytes of the text last read: what writing it back will need

  // Makes an empty container of either kind with no block behind it, so nothing is taken from the
  // arena; new documents, jsonReset, jsonClear and jsonPush use it.
  static Value emptyContainer(Kind kind) {
    Value value = makeValue(kind);
    value.object = nullptr;
    return value;
  }
};

}  // namespace script::detail

namespace detail = script::detail;

// Keeps the limit the header states equal to the one storageSlot enforces when it grows an array.
static_assert(ScriptJson::kMaxGrownLength == detail::kMaxGrownLength);
using detail::Document;
using detail::Found;
using detail::Kind;
using detail::Reach;
using detail::Value;

namespace {

// A key that is absent, empty or starts with a zero byte counts as empty, because texts end at
// their first zero byte.
bool isEmptyKey(std::optional<std::string_view> key) { return !key || detail::untilZero(*key).empty(); }

// A value text to be stored, made in `arena`: a string, or with the JSON flag the value
// of a JSON text.
detail::ReadOutcome incomingValue(std::string_view text, bool asJson, detail::Arena& arena, Value& out) {
  // Without the JSON flag the text is never parsed and always becomes a string; an over-long text
  // reports notJson, so every caller drops it just as it drops bad JSON.
  if (!asJson) {
    // A UTF-8 form takes at most half as many bytes again.
    if (detail::untilZero(text).size() > detail::kMaxSize / 3 * 2) return detail::ReadOutcome::notJson;
    out = detail::makeStringFromGbk(arena, text);
    return detail::ReadOutcome::value;
  }
  return detail::readGbkJson(text, arena, out);
}

// Missing and unreachable both give empty text.
GbkText jsonTextOf(const Found& found) {
  if (found.reach != Reach::present) return {};
  GbkText text;
  detail::writeGbkJson(*found.value, text);
  return text;
}

GbkText plainTextOf(const Found& found) {
  if (found.reach != Reach::present) return {};
  return detail::plainText(*found.value);
}

}  // namespace

// Every object is built through jsonInit, so only a moved-from object has a null document_; that
// is why each method checks it first.
ScriptJson::ScriptJson() { jsonInit(); }

ScriptJson::~ScriptJson() = default;

ScriptJson::ScriptJson(ScriptJson&&) noexcept = default;
ScriptJson& ScriptJson::operator=(ScriptJson&&) noexcept = default;

void ScriptJson::jsonInit() {
  variableName_ = "da";
  jsonCreateEngine();
}

// The copy starts with a fresh document of its own, which this assignment drops, so both objects
// then share this one's Document.
ScriptJson ScriptJson::jsonCopy() const {
  ScriptJson copy;
  copy.variableName_ = variableName_;
  copy.document_ = document_;
  return copy;
}

// Only this object's pointer moves; other objects keep the old Document, which lives while any of
// them holds it.
void ScriptJson::jsonCreateEngine() { document_ = std::make_shared<Document>(); }

bool ScriptJson::jsonParse(std::string_view text) {
  if (!document_) return false;
  // A fresh Document rather than the current one, so copies keep their tree and the new text gets
  // an arena of its own.
  document_ = std::make_shared<Document>();
  Value& root = document_->root;
  // Null stays in place when the text is not JSON, which makes the result false.
  root = detail::makeValue(Kind::null);
  Value read;
  switch (detail::readGbkJson(text, document_->arena, read, &document_->textSize)) {
    case detail::ReadOutcome::value:
      root = read;
      break;
    case detail::ReadOutcome::empty:
      root = detail::makeValue(Kind::noValue);
      break;
    case detail::ReadOutcome::notJson:
      break;
  }
  return !root.isVoid();
}

GbkText ScriptJson::jsonStringify() const {
  if (!document_) return {};
  GbkText text;
  // Reserves an eighth more than the text last read: after reading 800 bytes, 900 are reserved;
  // after jsonClear or jsonReset textSize is 0.
  text.reserve(document_->textSize + document_->textSize / 8);
  detail::writeGbkJson(document_->root, text);
  return text;
}

// ---------------------------------------------------------------------------------------
// Following keys

namespace {

Found locate(const std::shared_ptr<Document>& document, std::string_view key, detail::KeyStart start) {
  if (!document) return {Reach::unreachable, nullptr};
  std::optional<detail::Key> steps = detail::parseKey(key, start);
  if (!steps) return {Reach::unreachable, nullptr};
  return detail::follow(document->arena, document->root, *steps);
}

// An empty key means the document itself; any other begins with a name.
Found locateOrDocument(const std::shared_ptr<Document>& document,
                       std::optional<std::string_view> key) {
  if (!document) return {Reach::unreachable, nullptr};
  // The root counts as present even when it holds null or no value.
  if (isEmptyKey(key)) return {Reach::present, &document->root};
  return locate(document, *key, detail::KeyStart::nameOnly);
}

// The element `index` of the value at `key` (or the member named by its digits).
Found locateElement(const std::shared_ptr<Document>& document, int index,
                    std::optional<std::string_view> key) {
  Found base = locateOrDocument(document, key);
  // A missing base is reported as unreachable, the same as a broken key.
  if (base.reach != Reach::present) return {Reach::unreachable, nullptr};
  // On an array the index picks an element, and a negative index is missing; on an object the
  // digits name the member, so index 3 finds member "3".
  return detail::step(document->arena, *base.value, detail::indexStep(index));
}

}  // namespace

double ScriptJson::jsonGetNumber(std::string_view key) const {
  Found found = locate(document_, key, detail::KeyStart::nameOnly);
  // Anything absent gives 0, so a caller cannot tell it from a stored 0.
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
  // An array's size also counts gap slots, which countElements leaves out.
  if (value.kind == Kind::object) return static_cast<int>(value.size);
  if (value.kind == Kind::array) return static_cast<int>(detail::countElements(value));
  return 0;
}

bool ScriptJson::jsonHas(std::string_view key) const {
  Found found = locate(document_, key, detail::KeyStart::nameOnly);
  // A member that holds null or no value counts as absent.
  return found.reach == Reach::present && !found.value->isVoid();
}

int ScriptJson::jsonMemberNames(TextArray* names, std::optional<std::string_view> key) const {
  TextArray result;
  Found found = locateOrDocument(document_, key);
  if (found.reach == Reach::present) {
    const Value& value = *found.value;
    if (value.kind == Kind::object) {
      const detail::Member* members = detail::membersOf(value);
      result.reserve(value.size);
      for (std::uint32_t i = 0; i < value.size; ++i) {
        result.push_back(detail::gbkFromTreeText(members[i].nameView()));
      }
    } else if (value.kind == Kind::array) {
      const Value* elements = detail::elementsOf(value);
      result.reserve(detail::countElements(value));
      for (std::uint32_t i = 0; i < value.size; ++i) {
        // Only slots that are not gaps are listed: a grown array [x, gap, gap, y] gives "0" and
        // "3".
        if (elements[i].kind != Kind::gap) result.push_back(std::to_string(i));
      }
    }
  }
  int count = static_cast<int>(result.size());
  // The count comes back even when names is null.
  if (names) *names = std::move(result);
  return count;
}

int ScriptJson::jsonTypeOf(std::optional<std::string_view> key) const {
  Found found = locateOrDocument(document_, key);
  // Unreachable shares -1 with true and false, while missing, null and no value all give 0.
  if (found.reach == Reach::unreachable) return kTypeOther;
  if (found.reach == Reach::missing) return kTypeNone;
  switch (found.value->kind) {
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

// Stores `value` (made in the document's arena) where `key` (first step a name) points;
// gives it back when it cannot go there.
void storeAt(Document& document, std::string_view key, Value value) {
  std::optional<detail::Key> steps = detail::parseKey(key, detail::KeyStart::nameOnly);
  Value* slot = nullptr;
  if (steps) {
    // Walks every step but the last: for "a.b[2]" the parent is a.b. Missing intermediates are
    // never created, so if a has no b, nothing is stored.
    Found parent = detail::follow(document.arena, document.root, *steps, steps->size() - 1);
    if (parent.reach == Reach::present) {
      slot = detail::storageSlot(document.arena, *parent.value, steps->back());
    }
  }
  if (slot) {
    detail::assign(document.arena, *slot, value);
  } else {
    // Without this, the blocks of the unused value would stay taken until the arena itself goes.
    detail::release(document.arena, value);
  }
}

// The document becomes `value`, made in `arena` from a text of `textSize` bytes; the old
// tree goes with its arena.
void replaceDocument(Document& document, detail::Arena&& arena, Value value, std::size_t textSize = 0) {
  // Moving the new arena in frees every block of the old tree, so root must be set right after.
  document.arena = std::move(arena);
  document.root = value;
  document.textSize = textSize;
}

}  // namespace

void ScriptJson::jsonSetText(std::string_view key, std::string_view value, std::optional<bool> asJson) {
  if (!document_) return;
  bool json = asJson.value_or(false);
  // Empty JSON text becomes an empty object instead of no value.
  if (json && detail::untilZero(value).empty()) value = "{}";
  Value incoming = detail::makeValue(Kind::noValue);
  if (incomingValue(value, json, document_->arena, incoming) == detail::ReadOutcome::notJson) return;
  storeAt(*document_, key, incoming);
}

void ScriptJson::jsonSetJson(std::string_view key, std::string_view json) {
  if (!document_) return;
  Value incoming = detail::makeValue(Kind::noValue);
  if (incomingValue(json, true, document_->arena, incoming) == detail::ReadOutcome::notJson) return;
  storeAt(*document_, key, incoming);
}

void ScriptJson::jsonSetNumber(std::string_view key, double number) {
  // NaN and infinities are dropped, leaving the document unchanged.
  if (!document_ || !std::isfinite(number)) return;
  storeAt(*document_, key, detail::makeNumber(detail::roundTo13Digits(number)));
}

void ScriptJson::jsonPush(std::string_view value, std::optional<std::string_view> key,
                          std::optional<bool> asJson) {
  if (!document_) return;
  Document& document = *document_;
  Value incoming = detail::makeValue(Kind::noValue);
  detail::ReadOutcome outcome = incomingValue(value, asJson.value_or(false), document.arena, incoming);
  if (outcome == detail::ReadOutcome::notJson) return;

  Value* target = &document.root;
  if (!isEmptyKey(key)) {
    target = nullptr;
    if (std::optional<detail::Key> steps = detail::parseKey(*key, detail::KeyStart::nameOnly)) {
      Found found = detail::follow(document.arena, document.root, *steps);
      // An existing array takes the value directly. Anything else that is present or missing is
      // replaced through the parent's slot, and an unreachable key stores nothing.
      if (found.reach == Reach::present && found.value->kind == Kind::array) {
        target = found.value;
      } else if (found.reach != Reach::unreachable) {
        Found parent = detail::follow(document.arena, document.root, *steps, steps->size() - 1);
        if (parent.reach == Reach::present) {
          target = detail::storageSlot(document.arena, *parent.value, steps->back());
        }
      }
    }
  }
  // A push is limited only by kMaxSize, never by kMaxGrownLength.
  if (!target || (target->kind == Kind::array && target->size == detail::kMaxSize)) {
    detail::release(document.arena, incoming);
    return;
  }
  // A target that is not an array, the root included, is overwritten: pushing onto a string member
  // or an object document loses what was there.
  if (target->kind != Kind::array) {
    detail::assign(document.arena, *target, Document::emptyContainer(Kind::array));
  }
  // Empty JSON text still leaves an array in place but appends nothing.
  if (outcome == detail::ReadOutcome::value) detail::appendElement(document.arena, *target, incoming);
}

ScriptJson ScriptJson::jsonGetObject(std::string_view key) const {
  ScriptJson object;
  Found found = locate(document_, key, detail::KeyStart::nameOrIndex);
  Document& copy = *object.document_;
  // The clone goes into the new object's own arena; anything not present gives a document with no
  // value.
  copy.root = found.reach == Reach::present ? detail::cloneAsJson(*found.value, copy.arena)
                                            : detail::makeValue(Kind::noValue);
  return object;
}

ScriptJson ScriptJson::jsonElementObject(int index, std::optional<std::string_view> key) const {
  ScriptJson object;
  Found found = locateElement(document_, index, key);
  Document& copy = *object.document_;
  copy.root = found.reach == Reach::present ? detail::cloneAsJson(*found.value, copy.arena)
                                            : detail::makeValue(Kind::noValue);
  return object;
}

GbkText ScriptJson::jsonElementText(int index, std::optional<std::string_view> key,
                                    std::optional<bool> asJson) const {
  Found found = locateElement(document_, index, key);
  return asJson.value_or(false) ? jsonTextOf(found) : plainTextOf(found);
}

void ScriptJson::jsonSetElement(int index, std::string_view value, std::optional<bool> asJson) {
  if (!document_) return;
  Document& document = *document_;
  Value incoming = detail::makeValue(Kind::noValue);
  // Unlike jsonSetText, empty JSON text changes nothing here.
  if (incomingValue(value, asJson.value_or(false), document.arena, incoming) != detail::ReadOutcome::value) {
    return;
  }
  // The slot is found in the root directly. Index 5 on a 2-element array grows it to 6 with gaps
  // at 2 to 4; a root that is not a container gives no slot.
  if (Value* slot = detail::storageSlot(document.arena, document.root, detail::indexStep(index))) {
    detail::assign(document.arena, *slot, incoming);
  } else {
    detail::release(document.arena, incoming);
  }
}

void ScriptJson::jsonRemoveAt(int index) {
  if (!document_ || document_->root.kind != Kind::array) return;
  Value& root = document_->root;
  auto length = static_cast<long long>(root.size);
  // A negative index counts from the end and stops at the first element: with 5 elements, -2
  // removes index 3 and -9 removes index 0. The sum is taken in long long so it cannot overflow
  // int.
  long long at = index < 0 ? std::max(length + index, 0LL) : index;
  if (at < length) detail::removeElement(document_->arena, root, static_cast<std::size_t>(at));
}

void ScriptJson::jsonReset(int typeCode) {
  if (!document_) return;
  // None and object both give an empty object; any other code leaves the document as it is.
  if (typeCode == kTypeNone || typeCode == kTypeObject) {
    replaceDocument(*document_, detail::Arena(), Document::emptyContainer(Kind::object));
  } else if (typeCode == kTypeArray) {
    replaceDocument(*document_, detail::Arena(), Document::emptyContainer(Kind::array));
  }
}

void ScriptJson::jsonAssign(std::string_view value, std::optional<bool> asJson) {
  if (!document_) return;
  // Read into an arena of its own: the old tree then goes all at once.
  detail::Arena arena;
  Value incoming = detail::makeValue(Kind::noValue);
  if (incomingValue(value, asJson.value_or(false), arena, incoming) != detail::ReadOutcome::value) return;
  // Replaces the tree inside the shared Document, so every copy sees it, unlike jsonParse;
  // textSize takes the whole view's size.
  replaceDocument(*document_, std::move(arena), incoming, value.size());
}

void ScriptJson::jsonClear() {
  if (document_) replaceDocument(*document_, detail::Arena(), Document::emptyContainer(Kind::object));
}
