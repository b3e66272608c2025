// ScriptJson: one JSON document, read and written by key.
//
// A key is a path of member names and array indexes: 'list[0].id', "a['x y']", and for
// the operations that allow it an index first ("[1]" on an array document). Following a
// key ends present, missing (the last step finds nothing) or unreachable (a step starts
// from null, no value or a missing value, or the key breaks the grammar).
//
// Writing beyond an array's end (a key whose last step is an index, or jsonSetElement)
// grows the array to that index and leaves gaps before it, for any index below
// 4,194,304 (kMaxGrownLength; at most 64 MiB of elements). A higher index reaches only
// an element that exists: a write there beyond the end changes nothing, as a value that
// cannot be stored does, so that one write can never take gigabytes. jsonPush appends
// however long the array is.
//
// The document lives in a tree of our own, shared by an object and its copies: a change
// through one is seen through all, and the tree lives until the last of them is gone.
// Texts cross in code page 936 and end at their first zero byte; inside the document
// text is Unicode. No operation reports an error: failures give empty text, 0, false,
// type code -1, no names, or an object whose document has no value.
//
// The operations keep their table order: destroy and copy first, then the methods.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/text/gbk_text.h"

namespace script::detail {
struct Document;
}

class ScriptJson {
 public:
  // Type codes of jsonTypeOf and jsonReset.
  static constexpr int kTypeNone = 0;  // null, no value, or missing
  static constexpr int kTypeNumber = 2;
  static constexpr int kTypeObject = 4;
  static constexpr int kTypeArray = 5;
  static constexpr int kTypeString = 6;
  static constexpr int kTypeOther = -1;  // true or false, or unreachable

  // The longest an array grows by a write at an index beyond its end (jsonPush has no limit).
  static constexpr int kMaxGrownLength = 1 << 22;

  // jsonInit: the variable name, then a new document that is an empty object.
  ScriptJson();
  // jsonDestroy: gives up this object's share of the document.
  ~ScriptJson();

  ScriptJson(ScriptJson&&) noexcept;
  ScriptJson& operator=(ScriptJson&&) noexcept;
  ScriptJson(const ScriptJson&) = delete;
  ScriptJson& operator=(const ScriptJson&) = delete;

  // A second object on the same document.
  ScriptJson jsonCopy() const;
  // A new document of this object's own, an empty object; copies keep the old one.
  void jsonCreateEngine();
  // Reads `text` as one JSON value into a new document; an empty or blank text gives no
  // value, a text that is not JSON null. True when the document is neither.
  bool jsonParse(std::string_view text);
  // The JSON text of the document; empty when it has no value.
  GbkText jsonStringify() const;

  // Writes (key first step a name). A value that cannot be stored changes nothing.
  void jsonSetText(std::string_view key, std::string_view value, std::optional<bool> asJson = {});
  void jsonSetJson(std::string_view key, std::string_view json);
  void jsonSetNumber(std::string_view key, double number);

  double jsonGetNumber(std::string_view key) const;
  GbkText jsonGetJson(std::string_view key) const;
  // May start with an index step.
  GbkText jsonGetText(std::string_view key, std::optional<bool> asJson = {}) const;
  // A new object holding what the JSON text of the value reads as; shares nothing.
  ScriptJson jsonGetObject(std::string_view key) const;
  // May start with an index step; an empty key means the document.
  int jsonCount(std::optional<std::string_view> key = {}) const;

  void jsonPush(std::string_view value, std::optional<std::string_view> key = {},
                std::optional<bool> asJson = {});
  ScriptJson jsonElementObject(int index, std::optional<std::string_view> key = {}) const;
  GbkText jsonElementText(int index, std::optional<std::string_view> key = {},
                          std::optional<bool> asJson = {}) const;
  // On an array document: the element at `index` (0 up), the array grown with gaps when
  // the index lies beyond its end, up to kMaxGrownLength elements; on an object document:
  // the member named by the index's digits.
  void jsonSetElement(int index, std::string_view value, std::optional<bool> asJson = {});
  void jsonRemoveAt(int index);
  void jsonReset(int typeCode);
  void jsonAssign(std::string_view value, std::optional<bool> asJson = {});

  bool jsonHas(std::string_view key) const;
  // Replaces `*names` (when given) with the member names, or an array's element indexes;
  // gives their number.
  int jsonMemberNames(TextArray* names, std::optional<std::string_view> key = {}) const;
  int jsonTypeOf(std::optional<std::string_view> key = {}) const;
  void jsonClear();

 private:
  void jsonInit();

  GbkText variableName_;                          // "da": the document's name in the engine
  std::shared_ptr<script::detail::Document> document_;  // null: nothing held (a moved-from object)
};
