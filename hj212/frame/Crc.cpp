#include "hj212/frame/Crc.h"

#include <array>

#include "hj212/frame/StdPrintf.h"

namespace HJ {

namespace {

// The register's low byte is discarded before each byte is mixed in, so one
// step is r = T[(r >> 8) ^ b] with T[i] the eight shift/xor steps applied to
// i. The steps are linear over GF(2); a byte's effect k bytes later is
// therefore a table of its own, Tk[i] = T[T(k-1)[i] >> 8]. With eight such
// tables (4 KiB, small enough for a panel's data cache) the only dependent
// load per eight bytes is the one that carries the register's high byte into
// the next block.
constexpr int kSlices = 8;
typedef std::array<std::array<std::uint16_t, 256>, kSlices> Tables;

std::uint16_t eight_steps(std::uint16_t r) {
    for (int k = 0; k < 8; ++k) {
        const bool low = (r & 1u) != 0;
        r = static_cast<std::uint16_t>(r >> 1);
        if (low) r = static_cast<std::uint16_t>(r ^ 0xA001u);
    }
    return r;
}

Tables make_tables() {
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) t[0][i] = eight_steps(static_cast<std::uint16_t>(i));
    for (int k = 1; k < kSlices; ++k)
        for (unsigned i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] >> 8];
    return t;
}

// Filled on first use (C++11 cannot compute it at compile time), so a
// caller in another file's static initialisation finds it ready too.
const Tables& tables() {
    static const Tables filled = make_tables();
    return filled;
}

}  // namespace

std::uint16_t crc16(const unsigned char* data, std::size_t len) {
    if (len == 0) return 0xFFFF;
    const Tables& t = tables();
    unsigned high = 0xFF;  // the high byte of the register 0xFFFF
    unsigned r = 0xFFFF;
    while (len >= kSlices) {
        // The independent terms first, so the carried one is the last XOR.
        // Byte loads rather than a word load: ARMv5 has no unaligned loads.
        const unsigned rest = (t[6][data[1]] ^ t[5][data[2]]) ^ (t[4][data[3]] ^ t[3][data[4]]) ^
                              (t[2][data[5]] ^ t[1][data[6]]) ^ t[0][data[7]];
        r = rest ^ t[7][high ^ data[0]];
        high = r >> 8;
        data += kSlices;
        len -= kSlices;
    }
    while (len-- > 0) {
        r = t[0][high ^ *data++];
        high = r >> 8;
    }
    return static_cast<std::uint16_t>(r);
}

std::string do_crc_check(const std::string& data) {
    return stdprintf("%04X",
                     static_cast<unsigned>(crc16(reinterpret_cast<const unsigned char*>(data.data()), data.size())));
}

}  // namespace HJ
