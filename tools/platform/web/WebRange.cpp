#include "tools/platform/web/WebRange.h"

#include <cctype>
#include <cstddef>

namespace vantrel::platform {

namespace {

// Digits at value[at..], at most 18 of them (no overflow in the library's
// parse); advances at.
std::size_t digits(const std::string& value, std::size_t& at) {
    const std::size_t begin = at;
    while (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])) && at - begin < 19) ++at;
    return at - begin;
}

}  // namespace

bool range_served(const std::string& value) {
    static const std::string unit = "bytes=";
    if (value.compare(0, unit.size(), unit) != 0) return false;
    std::size_t at = unit.size();
    const std::size_t first = digits(value, at);
    if (first > 18 || at >= value.size() || value[at] != '-') return false;
    ++at;
    const std::size_t last = digits(value, at);
    if (last > 18 || (first == 0 && last == 0)) return false;
    return at == value.size();
}

}  // namespace vantrel::platform
