#include "hj212/frame/StdPrintf.h"

#include <cstdarg>
#include <cstdio>

namespace HJ {

std::string stdprintf(const char* format, ...) {
    char buffer[128] = {};
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // vsnprintf cuts at 127 characters and always terminates.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    return std::string(buffer);
}

}  // namespace HJ
