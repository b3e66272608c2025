#include "script/reg_exp_matcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/com/com_apartment.h"

namespace {

constexpr std::string_view kEngineProgId = "VBScript.RegExp";

// The marker that stands for a double quote in patterns written inside quoted source.
const GbkText& quoteMarker() {
  static const GbkText& marker = *new GbkText(gbkFromUtf8("#引号"));  // outlives static destruction
  return marker;
}

// The engine's 0-based "Item" index for a 1-based one. Every index below 1 names no item
// and asks for item -1 (one less than INT_MIN is no int).
int itemIndex(int oneBased) { return oneBased >= 1 ? oneBased - 1 : -1; }

int truncatedInt(double value) {
  if (!std::isfinite(value)) return 0;
  value = std::trunc(value);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return 0;
  }
  return static_cast<int>(value);
}

}  // namespace

RegExpMatcher::RegExpMatcher() { regexInit(); }

RegExpMatcher::RegExpMatcher(CopyTag, const RegExpMatcher& source) {
  // The copy's own pair keeps COM up for as long as it holds the shared references.
  CoInitialize(nullptr);
  comCopy(regExp_, source.regExp_);
  comCopy(matches_, source.matches_);
  subject_ = variantCopy(source.subject_);
}

RegExpMatcher::~RegExpMatcher() { regexDestroy(); }

void RegExpMatcher::regexInit() { CoInitialize(nullptr); }

void RegExpMatcher::regexDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  comClear(regExp_);
  comClear(matches_);
  variantClear(subject_);
  subjectIndex_.reset();
  CoUninitialize();
}

std::unique_ptr<RegExpMatcher> RegExpMatcher::regexCopy() const {
  return std::unique_ptr<RegExpMatcher>(new RegExpMatcher(CopyTag{}, *this));
}

bool RegExpMatcher::regexExecute(std::string_view pattern, std::string_view subject,
                                 std::optional<bool> caseSensitive,
                                 std::optional<bool> multiline, std::optional<bool> global,
                                 std::optional<bool> quoteMarkerGiven) {
  comClear(regExp_);
  comClear(matches_);
  subjectIndex_.reset();
  if (destroyed_) return false;
  comCreate(regExp_, kEngineProgId);
  comSetProperty(regExp_, "IgnoreCase", !caseSensitive.value_or(false));
  comSetProperty(regExp_, "Multiline", multiline.value_or(true));
  comSetProperty(regExp_, "Global", global.value_or(true));
  if (quoteMarkerGiven.value_or(false)) {
    comSetProperty(regExp_, "Pattern", replaceText(pattern, quoteMarker(), "\"", 1, {}, true));
  } else {
    comSetProperty(regExp_, "Pattern", pattern);
  }
  variantAssign(subject_, subject);
  ComObjectHolder found = comCallObject(regExp_, "Execute", subject_);
  matches_ = std::move(found);
  return !comIsEmpty(matches_);
}

void RegExpMatcher::regexNoOp() {}

GbkText RegExpMatcher::regexPattern() const {
  if (comIsEmpty(regExp_)) return {};
  return comGetText(regExp_, "Pattern");
}

GbkText RegExpMatcher::regexReplace(std::optional<std::string_view> replacement) {
  VariantValue temporary;
  variantAssign(temporary, replacement.value_or(std::string_view()));
  GbkText result = comCallText(regExp_, "Replace", subject_, temporary);
  variantClear(temporary);
  return result;
}

int RegExpMatcher::regexMatchCount() const {
  if (comIsEmpty(matches_)) return 0;
  return truncatedInt(comGetNumber(matches_, "Count"));
}

// The subject as positions see it: its text once, and the GBK length of its characters
// (decoded GBK holds no surrogates, so blocks of characters convert on their own).
struct RegExpMatcher::SubjectIndex {
  static constexpr std::size_t kBlock = 64;

  GbkText text;
  std::u16string wide;
  std::vector<int> blockBytes;  // GBK bytes of wide[0, k * kBlock)

  // The GBK length of the first `characters` characters.
  int bytesBefore(std::size_t characters) const {
    characters = std::min(characters, wide.size());
    const std::size_t block = characters / kBlock;
    const std::u16string_view rest =
        std::u16string_view(wide).substr(block * kBlock, characters - block * kBlock);
    return blockBytes[block] + textLength(utf16ToGbk(rest));
  }
};

const RegExpMatcher::SubjectIndex& RegExpMatcher::subjectIndex() const {
  if (!subjectIndex_) {
    auto index = std::make_shared<SubjectIndex>();
    index->text = variantToText(subject_);
    index->wide = gbkToUtf16(index->text);
    const std::u16string_view wide = index->wide;
    index->blockBytes.reserve(wide.size() / SubjectIndex::kBlock + 1);
    int bytes = 0;
    index->blockBytes.push_back(0);
    for (std::size_t from = 0; from + SubjectIndex::kBlock <= wide.size(); from += SubjectIndex::kBlock) {
      bytes += textLength(utf16ToGbk(wide.substr(from, SubjectIndex::kBlock)));
      index->blockBytes.push_back(bytes);
    }
    subjectIndex_ = std::move(index);
  }
  return *subjectIndex_;
}

// The engine counts characters, the caller wants bytes. The match's byte offset is the
// length of the GBK form of the characters before it (taking the character offset as a
// byte position would start inside or before earlier two-byte characters and find an
// earlier equal text, or step past the match). From there the subject is searched for
// the text, so a group is found at or after the start of its match.
int RegExpMatcher::matchPosition(const ComObjectHolder& item, std::string_view sought) const {
  const int characters = truncatedInt(comGetNumber(item, "FirstIndex"));
  VariantValue ignoreCaseRead = comGetVariant(regExp_, "IgnoreCase");
  const bool ignoreCase = ignoreCaseRead.kind() == VariantValue::Kind::boolean &&
                          ignoreCaseRead.boolValue();
  variantClear(ignoreCaseRead);
  const SubjectIndex& index = subjectIndex();
  int start = 1;
  if (characters > 0) start = index.bytesBefore(static_cast<std::size_t>(characters)) + 1;
  return findText(index.text, sought, start, ignoreCase) - 1;
}

GbkText RegExpMatcher::regexMatchText(int matchIndex, int* position) const {
  ComObjectHolder item = comGetObject(matches_, "Item", itemIndex(matchIndex));
  VariantValue value = comGetVariant(item, "Value");
  GbkText text = variantToText(value);
  variantClear(value);
  if (position != nullptr) *position = matchPosition(item, text);
  comClear(item);
  return text;
}

GbkText RegExpMatcher::regexSubMatch(int matchIndex, int groupIndex, int* position) const {
  ComObjectHolder item = comGetObject(matches_, "Item", itemIndex(matchIndex));
  ComObjectHolder groups = comGetObject(item, "SubMatches");
  VariantValue value = comGetVariant(groups, "Item", itemIndex(groupIndex));
  GbkText text = variantToText(value);
  variantClear(value);
  if (position != nullptr) *position = matchPosition(item, text);
  comClear(item);
  comClear(groups);
  return text;
}

int RegExpMatcher::regexSubMatchCount() const {
  ComObjectHolder item = comGetObject(matches_, "Item", 0);
  ComObjectHolder groups = comGetObject(item, "SubMatches");
  comClear(item);
  const int count = truncatedInt(comGetNumber(groups, "Count"));
  comClear(groups);
  return count;
}
