// Finding the two-byte markers of a frame ("##", "\r\n") in received bytes.
#pragma once

#include <cstddef>
#include <cstring>

namespace HJ {

constexpr std::size_t kNoPair = static_cast<std::size_t>(-1);

// First index i in [from, to - 1) with p[i] == a and p[i + 1] == b, or
// kNoPair. memchr does the skipping, so a long run without `a` costs little.
inline std::size_t find_pair(const char* p, std::size_t from, std::size_t to, char a, char b) {
    while (from + 1 < to) {
        const void* hit = std::memchr(p + from, a, to - 1 - from);
        if (hit == nullptr) return kNoPair;
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        if (p[i + 1] == b) return i;
        from = i + 1;
    }
    return kNoPair;
}

}  // namespace HJ
