// CRC throughput: the sliced tables against the bytewise table and the
// bit-by-bit algorithm as written.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>

#include "hj212/frame/Crc.h"

namespace {

// Times three CRC routines on the same pseudo-random buffers. Each routine is a template argument
// of BM_Crc, which compares its result with HJ::crc16 once before the timed loop, so a routine
// that disagrees is reported as an error instead of a speed. The generator's fixed seed gives
// every run the same bytes.
std::string random_bytes(std::size_t n) {
    std::mt19937 rng(1);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::uint16_t crc_bitwise(const unsigned char* p, std::size_t n) {
    unsigned r = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        // The register's old low byte is dropped and the data byte meets the old high byte: from
        // 0xFFFF, a first byte 0x23 gives 0xFF ^ 0x23 = 0xDC.
        r = (r >> 8) ^ p[i];
        for (int k = 0; k < 8; ++k) {
            const unsigned bit = r & 1u;
            r >>= 1;
            if (bit) r ^= 0xA001;
        }
    }
    return static_cast<std::uint16_t>(r);
}

std::uint16_t crc_bytewise(const unsigned char* p, std::size_t n) {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ 0xA001 : r >> 1;
            t[i] = static_cast<std::uint16_t>(r);
        }
        return t;
    }();
    unsigned r = 0xFFFF;
    // r never exceeds 16 bits, so the index stays below 256.
    for (std::size_t i = 0; i < n; ++i) r = table[(r >> 8) ^ p[i]];
    return static_cast<std::uint16_t>(r);
}

template <std::uint16_t (*Crc)(const unsigned char*, std::size_t)>
void BM_Crc(benchmark::State& state) {
    const std::string data = random_bytes(static_cast<std::size_t>(state.range(0)));
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    if (Crc(p, data.size()) != HJ::crc16(p, data.size())) state.SkipWithError("CRC disagrees");
    for (auto _ : state) {
        benchmark::DoNotOptimize(Crc(p, data.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

std::uint16_t crc_sliced(const unsigned char* p, std::size_t n) { return HJ::crc16(p, n); }

BENCHMARK_TEMPLATE(BM_Crc, crc_sliced)->Arg(110)->Arg(1012)->Arg(65536);
BENCHMARK_TEMPLATE(BM_Crc, crc_bytewise)->Arg(110)->Arg(1012)->Arg(65536);
BENCHMARK_TEMPLATE(BM_Crc, crc_bitwise)->Arg(110)->Arg(1012)->Arg(65536);

}  // namespace
