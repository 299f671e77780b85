#include "hj212/frame/StdPrintf.h"

#include <cstdio>
#include <cstring>

#include "hostbridge/CLocaleScope.h"

namespace HJ {

void format_into(char* buffer, std::size_t size, const char* format, va_list args) {
    std::memset(buffer, 0, size);
    vantrel::CLocaleScope c_numbers;
    // vsnprintf cuts at size - 1 characters and always terminates.
    if (format != nullptr) (void)std::vsnprintf(buffer, size, format, args);
}

std::string fixed_text(double value) {
    vantrel::CLocaleScope c_numbers;
    const int needed = std::snprintf(nullptr, 0, "%lf", value);
    if (needed <= 0) return std::string();
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    // The same call as above, now with room for all of it.
    (void)std::snprintf(&text[0], text.size(), "%lf", value);
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

}  // namespace HJ
