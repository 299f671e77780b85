/*
 * Checks how many event loops are chosen for a number of stations, then that Loops hands them out
 * in turn and finishes posted work when stopped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "tools/platform/net/Loops.h"

namespace {

using vantrel::platform::loop_count;
using vantrel::platform::Loops;

TEST(Loops, OneLoopPerTwoAndAHalfThousandStationsUnlessTold) {
    // hardware_concurrency() may return 0 when it cannot tell, hence the floor of 1.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        int threads, max_stations, expected;
    };
    // The quotient is rounded up: 2501 stations need 2 loops, and 60000 would need 24 but are cut
    // to 8. A thread count above 0 is taken as given, whatever the cores.
    const Case cases[] = {
        {0, 1, 1},
        {0, 16, 1},
        {0, 2500, 1},
        {0, 2501, std::min(2, cores)},
        {0, 10000, std::min(4, cores)},
        {0, 60000, std::min(8, cores)},  // never more than 8
        {3, 16, 3},                      // told
        {1, 60000, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loop_count(c.threads, c.max_stations), c.expected)
            << "--threads " << c.threads << " --max-stations " << c.max_stations;
}

TEST(Loops, HandsOutItsLoopsInTurnAndRunsWhatWasPostedBeforeItStops) {
    std::ostringstream out;
    vantrel::platform::EventSink sink(out, true);
    asio::io_context main;
    for (const int count : {1, 3}) {
        Loops loops(main, count, sink);
        loops.start();
        std::set<asio::io_context*> seen;
        for (int i = 0; i < 3 * count; ++i) seen.insert(&loops.next());
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(seen.count(&main), count == 1 ? 1u : 0u) << "one loop is the caller's own";
        std::atomic<int> ran{0};
        // A single loop is the caller's own context, which nothing runs in this test, so a handler
        // posted to it would never be counted.
        const int posted = count == 1 ? 0 : 100;
        for (int i = 0; i < posted; ++i) asio::post(loops.next(), [&ran] { ++ran; });
        // The handlers refer to a local counter that is read right after, so stop() must not
        // return before they have run.
        loops.stop();
        EXPECT_EQ(ran.load(), posted) << count << " loops";
    }
}

}  // namespace
