// Conversions between the driver's values and the integers the host gets,
// without undefined behaviour at the edges.
#pragma once

#include <climits>
#include <cmath>

namespace vantrel {

// The result value as the host sees it: truncated toward zero, saturated at
// the int range (a NaN gives 0).
inline int ResultToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}

// The link's time-out in milliseconds for a time parameter in seconds: a
// negative parameter counts as 5; a huge one saturates instead of wrapping.
inline int TimeoutMillis(int timeParam) {
    long long seconds = timeParam < 0 ? 5 : timeParam;
    long long millis = seconds * 1000;
    if (millis > INT_MAX) return INT_MAX;
    if (millis < INT_MIN) return INT_MIN;
    return static_cast<int>(millis);
}

}  // namespace vantrel
