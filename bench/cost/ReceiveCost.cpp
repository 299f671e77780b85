// A fixed receive workload for an instruction count under callgrind
// (bench/receive-cost.sh): FRAMES back-to-back frames of SIZE bytes through
// the read cycle in the link's 512-byte pieces, the queue full throughout,
// as on a panel whose script takes frames more slowly than they arrive.
// Arguments: SIZE FRAMES.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchFrames.h"
#include "hj212/link/Hj212Link.h"
#include "hostbridge/TavoData.h"
#include "tests/support/LinkTestAccess.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: receive_cost SIZE FRAMES\n");
        return 2;
    }
    const long size = std::atol(argv[1]);
    const long count = std::atol(argv[2]);
    if (size < 13 || size > 10011 || count < 1) {
        std::fprintf(stderr, "receive_cost: SIZE 13..10011, FRAMES 1 or more\n");
        return 2;
    }
    std::string stream;
    for (long i = 0; i < count; ++i) stream += bench::frame_of_size(static_cast<std::size_t>(size), i % 1000);

    bench::CheapRtdb db;
    bench::StreamLink link;
    TAVO_DATA data;
    data.m_pRtdb = &db;
    data.m_pComm = &link;
    HJ::HJ212_link sys;
    sys.set_host_data(&data);
    using Access = vantrel::testsupport::LinkAccess;
    // Fill the queue first, outside the read cycle, so that every frame
    // after drops the oldest. The acceptance's count includes these 64
    // frames (0.3% over 20000); the read cycle's does not.
    std::size_t warm_frames = 0;
    const std::string warm =
        bench::make_burst(static_cast<std::size_t>(size), 64 * static_cast<std::size_t>(size), &warm_frames);
    Access::receive_bytes(sys, warm.data(), warm.size());
    const std::uint32_t before = Access::frame_count(sys);
    link.stream = &stream;
    while (link.at < stream.size()) Access::read_cycle(sys);
    const std::uint32_t frames = Access::frame_count(sys) - before;
    std::printf("%u frames of %ld bytes\n", frames, size);
    return frames == static_cast<std::uint32_t>(count) ? 0 : 1;
}
