// Any progress (NaN and infinities included), any start, end and curve number: a curve
// gives a number, never NaN or an infinity, and other numbers give 0; arcSine stays
// within a quarter turn.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tween/easing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  struct {
    double t;
    std::int32_t start;
    std::int32_t end;
    std::int32_t type;
  } in{};
  if (size < sizeof(in.t) + 3 * sizeof(std::int32_t)) return 0;
  std::memcpy(&in.t, data, sizeof(in.t));
  std::memcpy(&in.start, data + 8, 4);
  std::memcpy(&in.end, data + 12, 4);
  std::memcpy(&in.type, data + 16, 4);
  // Mostly real curve numbers, sometimes any.
  const std::int32_t type = (in.type & 0x40000000) != 0 ? in.type : (in.type & 0x3F) % 35;

  const double value = easeValue(in.t, in.start, in.end, type);
  if (type >= easing::inQuad && type <= easing::shake) {
    if (!std::isfinite(value)) std::abort();
  } else if (value != 0) {
    std::abort();
  }
  const double angle = arcSine(in.t);
  if (std::isnan(angle) || std::abs(angle) > 1.5707963267948966) std::abort();
  return 0;
}
