// Command-line checks for numbers: CLI11's Range lets NaN through (every
// comparison with it is false), so "--duration nan" would run forever.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

namespace vantrel::common {

// A finite decimal number within [lo, hi].
inline CLI::Validator finite_range(double lo, double hi) {
    char bounds[64];
    std::snprintf(bounds, sizeof bounds, "[%g - %g]", lo, hi);
    const std::string range = bounds;
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || end == text.c_str() || *end != '\0') return "not a number: " + text;
            if (!std::isfinite(v)) return "not a finite number: " + text;
            if (v < lo || v > hi) return "value " + text + " not in range " + range;
            return std::string();
        },
        "FINITE in " + range);
}

}  // namespace vantrel::common
