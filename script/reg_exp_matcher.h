// RegExpMatcher: one regular expression run over one subject text through the
// automation engine "VBScript.RegExp", and questions about the outcome.
//
// Texts are GBK. Match and group indexes start at 1. Positions written by
// regexMatchText / regexSubMatch are 0-based byte offsets (see regexMatchText).
//
// Differences from the usual way of reading positions with this engine:
// - Positions are true byte offsets. The engine gives a match's offset in characters
//   ("FirstIndex"); the usual way takes that number as the byte position to search the
//   subject from, which is wrong for two-byte text: it starts inside or before earlier
//   two-byte characters, and so finds an earlier equal text, or steps over the match and
//   gives -2 ("中文ab", pattern "ab": -2). The search here starts at the byte offset of
//   the characters before the match (their GBK length), so "中文ab" gives 4. For one-byte
//   text the two agree, except where the same text also begins one byte before the match
//   ("aa", pattern "a", match 2: 1 here, 0 the usual way).
//
// Threads: an object belongs to the thread that made it; make, use and destroy it there.
//
// COM pairing. Making a matcher initialises COM on the calling thread (regexInit) and
// destroying it uninitialises COM once (regexDestroy), after every reference it holds
// has been given up. A copy (regexCopy) shares the engine object and match collection
// and makes its own CoInitialize on the copying thread, so every matcher, original or
// copy, holds exactly one pair. Whatever the order in which originals and copies are
// destroyed, the thread's count is back where it was once all are gone, and COM stays
// initialised for as long as any of them still holds a reference.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "platform/text/gbk_text.h"

class RegExpMatcher {
 public:
  // Makes the record (no engine object, no matches, subject the integer 0) and runs
  // regexInit.
  RegExpMatcher();
  // Runs regexDestroy unless it already ran.
  ~RegExpMatcher();
  RegExpMatcher(const RegExpMatcher&) = delete;
  RegExpMatcher& operator=(const RegExpMatcher&) = delete;

  // The operations, in slot order.

  // Gives up the references and the subject, then uninitialises COM once. Later calls
  // do nothing; the object then answers every query with empty text or 0.
  void regexDestroy();

  // A new matcher sharing this one's engine object and match collection, with a copy of
  // its subject (and its own COM pair, see above).
  std::unique_ptr<RegExpMatcher> regexCopy() const;

  // Runs `pattern` over `subject` in a new engine object. True when the engine gave a
  // match collection, even an empty one; false when the engine could not be made or
  // rejected the pattern. With `quoteMarker` true every "#引号" of the pattern becomes a
  // double quote first.
  bool regexExecute(std::string_view pattern, std::string_view subject,
                    std::optional<bool> caseSensitive = {}, std::optional<bool> multiline = {},
                    std::optional<bool> global = {}, std::optional<bool> quoteMarker = {});

  void regexNoOp();

  // The engine's pattern (after the quote-marker replacement); empty before any execute.
  GbkText regexPattern() const;

  // The last subject with the last execute's matches replaced (every match when global,
  // else the first); the replacement may refer to groups ($1, $&, ...). Empty text when
  // there is no engine object or the engine fails.
  GbkText regexReplace(std::optional<std::string_view> replacement = {});

  int regexMatchCount() const;

  // The text of match `matchIndex`. When `position` is given it receives the match's
  // byte offset: the subject is searched for the match text from the byte offset of the
  // characters before the match (see the differences above), ignoring ASCII case when the
  // engine does; a failed search writes -2. Not given, nothing is written.
  GbkText regexMatchText(int matchIndex, int* position = nullptr) const;

  // The text of group `groupIndex` of match `matchIndex`; empty when either is out of
  // range or the group took no part. `position` as for regexMatchText, searched from the
  // match's offset.
  GbkText regexSubMatch(int matchIndex, int groupIndex, int* position = nullptr) const;

  // Number of groups of the first match; 0 when there is no match.
  int regexSubMatchCount() const;

 private:
  struct CopyTag {};
  RegExpMatcher(CopyTag, const RegExpMatcher& source);

  void regexInit();
  int matchPosition(const ComObjectHolder& item, std::string_view sought) const;

  // The subject's text and byte offsets for positions, made once per execute on the
  // first position asked for, so that reading every position stays linear.
  struct SubjectIndex;
  const SubjectIndex& subjectIndex() const;

  ComObjectHolder regExp_;
  ComObjectHolder matches_;
  VariantValue subject_ = VariantValue::fromInt(0);
  bool destroyed_ = false;
  mutable std::shared_ptr<const SubjectIndex> subjectIndex_;
};
