/*
 * Serves the case classes and identifier ranges of the included tables. All classes lie end to end
 * in kCaseClassMembers, class k from kCaseClassStarts[k] up to kCaseClassStarts[k + 1]. classIndex
 * inverts this once into (unit, class) pairs sorted by unit, which casedUnits returns and
 * caseClassOf binary-searches.
 */
#include "platform/com/reg_exp_unicode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace regexp_detail {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "reg_exp_unicode.inc"

constexpr std::size_t kClassCount = std::size(kCaseClassStarts) - 1;

bool inRanges(std::span<const CodePointRange> ranges, char32_t c) {
  // The first range starting above c is found, and only the range before it can hold c. With
  // ranges [0x41,0x5A] and [0x61,0x7A] and c = 0x62, that is the second range, and 0x62 <= 0x7A.
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

const std::vector<CasedUnit>& classIndex() {
  // Never destroyed: a detached thread may still match while the process ends.
  static const std::vector<CasedUnit>& index = *new std::vector<CasedUnit>([] {
    std::vector<CasedUnit> v;
    for (std::size_t k = 0; k < kClassCount; ++k) {
      for (std::size_t m = kCaseClassStarts[k]; m < kCaseClassStarts[k + 1]; ++m) {
        v.push_back({kCaseClassMembers[m], static_cast<std::uint16_t>(k)});
      }
    }
    // The defaulted ordering sorts by unit, then by class, which is the order caseClassOf searches
    // in.
    std::sort(v.begin(), v.end());
    return v;
  }());
  return index;
}

}  // namespace

std::size_t caseClassCount() { return kClassCount; }

std::span<const char16_t> caseClassAt(std::size_t index) {
  return std::span<const char16_t>(kCaseClassMembers + kCaseClassStarts[index],
                                   kCaseClassStarts[index + 1] - kCaseClassStarts[index]);
}

std::span<const CasedUnit> casedUnits() { return classIndex(); }

std::span<const char16_t> caseClassOf(char16_t unit) {
  const auto& index = classIndex();
  // Class 0 is the smallest second key, so this lands on the unit's entry if it has one.
  const auto it = std::lower_bound(index.begin(), index.end(), CasedUnit{unit, 0});
  if (it == index.end() || it->unit != unit) return {};
  return caseClassAt(it->caseClass);
}

bool isGroupNameStart(char32_t c) { return inRanges(kIdStart, c); }
bool isGroupNamePart(char32_t c) { return inRanges(kIdPart, c); }

}  // namespace regexp_detail
