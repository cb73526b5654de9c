#pragma once

#include "records.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace orbflick::host {

// How a scenario's expectation and the random sessions judge a value: to the bit, so that -0
// and 0 differ and a last-place miss is seen, except that any NaN matches any NaN (a scenario
// cannot write every NaN payload).
inline bool sameFloat(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

inline bool sameVector(const Vector& a, const Vector& b) {
    return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z);
}

} // namespace orbflick::host
