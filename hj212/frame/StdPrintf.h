// printf-style formatting into a short string.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace HJ {

// vsnprintf into buffer (size bytes, zeroed first, always terminated), with
// numbers in the "C" locale whatever the host set.
__attribute__((format(printf, 3, 0))) void format_into(char* buffer, std::size_t size, const char* format,
                                                       va_list args);

// Formats into a zeroed buffer of Size bytes: the result is at most Size - 1
// characters, longer output is cut without error. Only the 128-byte form is
// used.
template <std::size_t Size = 128>
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's argument list, which the compiler checks against the format
__attribute__((format(printf, 1, 2))) std::string stdprintf(const char* format, ...) {
    static_assert(Size > 0, "a buffer holds at least its NUL");
    char buffer[Size];
    va_list args;
    va_start(args, format);
    format_into(buffer, Size, format, args);
    va_end(args);
    return std::string(buffer);
}

// The whole "%lf" text of value (fixed, six decimals, a "." as the point),
// not cut at any length.
std::string fixed_text(double value);

}  // namespace HJ

using HJ::stdprintf;
