// A fixed amount of SM4 work for an instruction count under callgrind
// (bench/sm4-cost.sh), where a timed benchmark's varying iteration count
// would only blur the figure. Arguments: ecb BYTES, or cp SEGMENTS (each a
// 1 KiB data segment encrypted in place).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Sm4.h"

namespace {

const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// A 1 KiB segment: the appendix's header, printable content, the closing pair.
std::string kib_segment(std::mt19937& rng) {
    std::string segment = "QN=20240520210700000;ST=31;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&";
    while (segment.size() < 1024 - 2) segment += static_cast<char>('0' + rng() % 10);
    return segment + "&&";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "ecb") != 0 && std::strcmp(argv[1], "cp") != 0)) {
        std::fprintf(stderr, "usage: sm4_cost ecb BYTES | cp SEGMENTS\n");
        return 2;
    }
    const std::size_t count = std::strtoul(argv[2], nullptr, 10);
    std::mt19937 rng(1);
    const HJ::Sm4 sm4(kKey);
    unsigned sum = 0;
    if (std::strcmp(argv[1], "ecb") == 0) {
        std::vector<unsigned char> data(count);
        for (unsigned char& b : data) b = static_cast<unsigned char>(rng());
        sm4.encrypt_ecb(data.data(), data.size());
        for (const unsigned char b : data) sum += b;
    } else {
        const std::string plain = kib_segment(rng);
        for (std::size_t i = 0; i < count; ++i) {
            std::string segment = plain;
            if (!HJ::encrypt_cp_content(sm4, segment)) return 1;
            sum += static_cast<unsigned char>(segment[100]);
        }
    }
    // Printed so that the work cannot be dropped as unused.
    std::printf("%s %zu: checksum %u\n", argv[1], count, sum);
    return 0;
}
