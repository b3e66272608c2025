// A routine of the program passed as a value (the tween's value and finish callbacks),
// and invokeByAddress, which calls one with up to seven arguments.
//
// invokeByAddress always has the seven values (double, double, then five 32-bit
// integers; an omitted one is 0) and hands the routine as many leading ones as it
// declares: onTabSlide(double value) gets the value alone, a finish callback () none.
// The routine's own signature is kept next to its address, so every call is made with
// the routine's real type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace routine_detail {

using Arguments = std::tuple<double, double, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t, std::int32_t>;

template <class... Params, std::size_t... I>
constexpr bool leadingParameters(std::index_sequence<I...>) {
  return (std::is_same_v<Params, std::tuple_element_t<I, Arguments>> && ...);
}

template <class... Params>
constexpr bool takesLeadingArguments() {
  if constexpr (sizeof...(Params) > std::tuple_size_v<Arguments>) {
    return false;
  } else {
    return leadingParameters<Params...>(std::index_sequence_for<Params...>{});
  }
}

template <class Result>
constexpr bool returnsWord() {
  if constexpr (std::is_void_v<Result>) {
    return true;
  } else {
    return std::is_integral_v<Result> && sizeof(Result) <= 4;
  }
}

}  // namespace routine_detail

class RoutineRef {
 public:
  using Code = void (*)();

  // None.
  constexpr RoutineRef() = default;
  constexpr RoutineRef(std::nullptr_t) {}

  // Any routine whose parameters are a leading part of (double, double, int32 x 5) and
  // whose result is nothing or a 32-bit (or smaller) integer.
  template <class Result, class... Params>
  RoutineRef(Result (*routine)(Params...))  // NOLINT: routines convert implicitly
      : code_(routine == nullptr ? nullptr : reinterpret_cast<Code>(routine)),
        invoke_(routine == nullptr ? nullptr : &invokeAs<Result, Params...>) {
    static_assert(routine_detail::takesLeadingArguments<Params...>(),
                  "a routine takes a leading part of (double, double, int32 x 5)");
    static_assert(routine_detail::returnsWord<Result>(),
                  "a routine returns nothing or a 32-bit integer");
  }

  explicit operator bool() const { return code_ != nullptr; }
  Code address() const { return code_; }
  friend bool operator==(const RoutineRef&, const RoutineRef&) = default;

  std::int32_t call(const routine_detail::Arguments& arguments) const {
    return invoke_ == nullptr ? 0 : invoke_(code_, arguments);
  }

 private:
  using Invoker = std::int32_t (*)(Code, const routine_detail::Arguments&);

  template <class Result, class... Params>
  static std::int32_t invokeAs(Code code, const routine_detail::Arguments& arguments) {
    const auto routine = reinterpret_cast<Result (*)(Params...)>(code);
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> std::int32_t {
      if constexpr (std::is_void_v<Result>) {
        routine(std::get<I>(arguments)...);
        return 0;
      } else {
        return static_cast<std::int32_t>(routine(std::get<I>(arguments)...));
      }
    }(std::index_sequence_for<Params...>{});
  }

  Code code_ = nullptr;
  Invoker invoke_ = nullptr;
};

// Calls the routine with (a, b, c, d, e, f, g), omitted ones as 0, and gives its
// result (0 for a routine without one). Calling none does nothing and gives 0.
inline std::int32_t invokeByAddress(RoutineRef routine, std::optional<double> a = {},
                                    std::optional<double> b = {},
                                    std::optional<std::int32_t> c = {},
                                    std::optional<std::int32_t> d = {},
                                    std::optional<std::int32_t> e = {},
                                    std::optional<std::int32_t> f = {},
                                    std::optional<std::int32_t> g = {}) {
  return routine.call({a.value_or(0.0), b.value_or(0.0), c.value_or(0), d.value_or(0),
                       e.value_or(0), f.value_or(0), g.value_or(0)});
}
