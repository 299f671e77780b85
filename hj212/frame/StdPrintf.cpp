#include "hj212/frame/StdPrintf.h"

#include <cstdio>
#include <cstring>

namespace HJ {

void format_into(char* buffer, std::size_t size, const char* format, va_list args) {
    std::memset(buffer, 0, size);
    // vsnprintf cuts at size - 1 characters and always terminates.
    if (format != nullptr) std::vsnprintf(buffer, size, format, args);
}

}  // namespace HJ
