// Unicode tables of the regular-expression translator (generated from ICU at build time).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

namespace regexp_detail {

// The UTF-16 units that match `unit` when letter case is ignored (a pattern without the
// "u" flag: simple upper-case canonicalisation that never maps a non-ASCII unit to an
// ASCII one), `unit` included and in ascending order; empty when only `unit` matches.
std::span<const char16_t> caseClassOf(char16_t unit);

// Every unit that has a case class, in ascending order, with the index of its class.
struct CasedUnit {
  char16_t unit;
  std::uint16_t caseClass;
  auto operator<=>(const CasedUnit&) const = default;
};
std::span<const CasedUnit> casedUnits();
std::size_t caseClassCount();
std::span<const char16_t> caseClassAt(std::size_t index);

// Characters a group name may start with, and continue with.
bool isGroupNameStart(char32_t c);
bool isGroupNamePart(char32_t c);

}  // namespace regexp_detail
