// Receive-path throughput: scan, check, queue, count and publish on bursts of
// back-to-back frames, against the plain search-and-erase reader.
#include <benchmark/benchmark.h>

#include <strings.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "bench/BenchFrames.h"
#include "hj212/link/Hj212Link.h"
#include "hostbridge/TavoData.h"
#include "tests/support/LinkTestAccess.h"

namespace {

using bench::make_burst;

// Measures how fast bursts of valid frames are received in three ways: handed whole to the link,
// pulled through its read cycle from a StreamLink, and parsed by the simple LiteralReader. Each
// benchmark builds its burst before the timed loop and keeps one receiver across iterations, so
// queue and counter carry over. That is why each iteration checks the rise of the frame count, not
// its value, against the number of frames built.
struct Host {
    // Members are destroyed in reverse order, so sys goes while the record and database it was
    // given still exist.
    bench::CheapRtdb db;
    TAVO_DATA data;
    HJ::HJ212_link sys;
    Host() {
        data.m_pRtdb = &db;
        sys.set_host_data(&data);
    }
};

// Takes the size of one burst and multiplies by the iterations, so it is called after the timed
// loop, when that count is final.
void report(benchmark::State& state, std::size_t bytes, std::size_t frames) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate);
}

// A whole burst handed to the scan at once.
void BM_ReceiveBurst(benchmark::State& state) {
    std::size_t frames = 0;
    const std::string burst =
        make_burst(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)), &frames);
    Host h;
    for (auto _ : state) {
        // The subtraction below is unsigned, so the rise comes out right even if the 32-bit count
        // wraps.
        const std::uint32_t before = vantrel::testsupport::LinkAccess::frame_count(h.sys);
        vantrel::testsupport::LinkAccess::receive_bytes(h.sys, burst.data(), burst.size());
        if (vantrel::testsupport::LinkAccess::frame_count(h.sys) - before != frames) state.SkipWithError("frames lost");
    }
    report(state, burst.size(), frames);
}

// The same through the read cycle: link drains of 512-byte pieces.
void BM_ReceiveViaLink(benchmark::State& state) {
    std::size_t frames = 0;
    const std::string burst =
        make_burst(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)), &frames);
    Host h;
    bench::StreamLink link;
    link.stream = &burst;
    h.data.m_pComm = &link;
    for (auto _ : state) {
        // Rewinds the stream. Without this the second iteration would find it used up, read
        // nothing and report lost frames.
        link.at = 0;
        const std::uint32_t before = vantrel::testsupport::LinkAccess::frame_count(h.sys);
        while (link.at < burst.size()) vantrel::testsupport::LinkAccess::read_cycle(h.sys);
        if (vantrel::testsupport::LinkAccess::frame_count(h.sys) - before != frames) state.SkipWithError("frames lost");
    }
    report(state, burst.size(), frames);
}

// The reader written the plain way: a fresh search from the front, a bitwise
// CRC, and the consumed frame erased from the front of the buffer.
struct LiteralReader {
    // Keeps an unfinished frame between calls to receive.
    std::string buffer;
    std::deque<std::string> queue;
    std::uint32_t count = 0;
    bench::CheapRtdb* db = nullptr;

    static unsigned crc(const char* p, std::size_t n) {
        unsigned r = 0xFFFF;
        for (std::size_t i = 0; i < n; ++i) {
            r = (r >> 8) ^ static_cast<unsigned char>(p[i]);
            for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ 0xA001 : r >> 1;
        }
        return r;
    }
    // A frame is "##", four length digits, the segment, four CRC digits and CR LF, so 12 bytes
    // surround the segment. For 122 bytes the digits must read 0110, and the CRC text starts at 6
    // + 110 = 116. Digits that do not parse give 0, which the length test rejects because the
    // frame is longer than 12.
    static bool check(const std::string& f) {
        if (f.size() <= 12) return false;
        const long m = std::strtol(f.substr(2, 4).c_str(), nullptr, 10);
        if (m < 0 || static_cast<std::size_t>(m) + 12 != f.size()) return false;
        char text[16];
        // Upper-case, zero-padded hex, compared as text: a CRC sent in lower case does not match.
        std::snprintf(text, sizeof text, "%04X", crc(f.data() + 6, static_cast<std::size_t>(m)) & 0xFFFFu);
        return f.compare(6 + static_cast<std::size_t>(m), 4, text) == 0;
    }
    void receive(const char* p, std::size_t n) {
        buffer.append(p, n);
        for (;;) {
            const std::size_t s = buffer.find("##");
            if (s == std::string::npos) {
                buffer.clear();
                return;
            }
            const std::size_t e = buffer.find("\r\n", s);
            if (e == std::string::npos) {
                // An incomplete frame waits for more bytes, but once 4096 have gathered from its
                // header without a line end, the buffer is dropped.
                if (buffer.size() - s >= 4096) buffer.clear();
                return;
            }
            std::string cand = buffer.substr(s, e + 2 - s);
            // Erased before the check, so a rejected candidate is skipped and the loop goes on
            // behind it. Each erase moves the rest of the burst forward, so the bytes moved grow
            // with the square of the burst size.
            buffer.erase(0, e + 2);
            if (!check(cand)) continue;
            // At 64 frames the oldest makes room for the newest.
            if (queue.size() >= 64) queue.pop_front();
            queue.push_back(std::move(cand));
            ++count;
            DATATYPE type = -2;
            if (db->GetValueTypeByChannel(0, type) == 0 && type == DT_INT)
                db->SetValueByChannel(0, static_cast<int>(count));
        }
    }
};

void BM_ReceiveLiteral(benchmark::State& state) {
    std::size_t frames = 0;
    const std::string burst =
        make_burst(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)), &frames);
    bench::CheapRtdb db;
    LiteralReader reader;
    reader.db = &db;
    double literal_seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::uint32_t before = reader.count;
        reader.receive(burst.data(), burst.size());
        if (reader.count - before != frames) state.SkipWithError("frames lost");
        literal_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // The receive path on the same burst, for the ratio.
    Host h;
    // Runs after the timed loop, so these bursts enter only the speedup counter and not the
    // reported time.
    const int runs = 20;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) vantrel::testsupport::LinkAccess::receive_bytes(h.sys, burst.data(), burst.size());
    const double fast_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
    // Both sides are seconds per burst: 2 s over 100 iterations is 20 ms, and against 0.5 ms that
    // gives a speedup of 40.
    state.counters["speedup"] = (literal_seconds / static_cast<double>(state.iterations())) / fast_seconds;
    report(state, burst.size(), frames);
}

constexpr std::int64_t kKiB = 1024, kMiB = 1024 * 1024;

// Pairs both frame sizes with four burst sizes. A burst holds whole frames only: 4 KiB takes 33
// frames of 122 bytes, or 4 of 1024.
void bursts(benchmark::internal::Benchmark* b) {
    for (std::int64_t frame : {122, 1024})
        for (std::int64_t burst : {4 * kKiB, 64 * kKiB, kMiB, 16 * kMiB}) b->Args({frame, burst});
}

BENCHMARK(BM_ReceiveBurst)->Apply(bursts);
BENCHMARK(BM_ReceiveViaLink)->Args({122, kMiB})->Args({1024, kMiB});
BENCHMARK(BM_ReceiveLiteral)->Args({122, 64 * kKiB})->Args({1024, 64 * kKiB})->Args({122, kMiB})->Args({1024, kMiB});

}  // namespace
