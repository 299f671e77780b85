/*
 * Reads numbers with strtod and strtol and returns nothing unless the parse reached the end of the
 * text.
 */
#include "tools/common/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vantrel::common {

std::optional<double> decimal_number(const std::string& text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    const char first = text[0];
    // strtod would skip leading spaces and accept "nan"; "-inf" passes this test and is refused by
    // isfinite below.
    if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) return std::nullopt;
    // Decimal only: strtod would take "0x10" too.
    if (text.find_first_of("xX") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long> short_integer(const std::string& text) {
    // Nine digits reach at most 999999999, so strtol cannot overflow here.
    if (text.empty() || text.size() > 9) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    return value;
}

}  // namespace vantrel::common
