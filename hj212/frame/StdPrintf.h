// printf-style formatting into a short string.
#pragma once

#include <string>

namespace HJ {

// Formats into a zeroed buffer of Size bytes: the result is at most Size - 1
// characters, longer output is cut without error. Only the 128-byte form is
// used.
std::string stdprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace HJ

using HJ::stdprintf;
