// The hash of member names, for the index of a large object and for finding repeated
// names while reading one.
#pragma once

#include <cstddef>
#include <string_view>

namespace script::detail {

// SipHash-1-3 under a key drawn once per process: member names come from replies we do
// not control, and a fixed hash would let a crafted reply pile every name on one probe
// chain.
std::size_t hashName(std::string_view name) noexcept;

}  // namespace script::detail
