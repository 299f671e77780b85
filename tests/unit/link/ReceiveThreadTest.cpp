/*
 * Runs the receive thread itself against a fake link: start() creates it, release() lets it read,
 * and stop() or the destructor ends it. The thread drains the link, scans, queues frames and
 * publishes the count, while the test thread waits for a queue size or for channel 0 to reach a
 * value. Queue contents are compared after stop(), when the thread no longer changes them; the
 * concurrent tests look in during the run through the mutex or the published counters.
 */
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hj212/frame/Frame.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/unit/link/LinkFixture.h"

namespace {

using linktest::Receiver;
using linktest::wait_for;

// The tag of a SizedFrame: the number after "QN=".
unsigned tag_of(const std::string& frame) { return static_cast<unsigned>(std::stoul(frame.substr(9))); }

// stop() runs on another thread so a hang fails the test instead of the run.
bool stops_within(HJ::HJ212_link& sys, int limit_ms = 10000) {
    auto done = std::async(std::launch::async, [&sys] { sys.stop(); });
    return done.wait_for(std::chrono::milliseconds(limit_ms)) == std::future_status::ready;
}

TEST(ReceiveThread, DoesNotReadBeforeRelease) {
    Receiver r;
    // The frame is there before start(), so a thread that read too early would show up in
    // ReadCalls().
    r.link.Push(vantrel::testsupport::valid_frame("a=1"));
    r.sys.start();
    // Give a thread that ignores the start flag a fair chance to read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(r.link.ReadCalls(), 0u);
    r.sys.release();
    EXPECT_TRUE(wait_for([&] { return r.queue_size() == 1; }));
    ASSERT_TRUE(stops_within(r.sys));
}

TEST(ReceiveThread, StopBeforeReleaseEndsWithoutReading) {
    Receiver r;
    r.link.Push(vantrel::testsupport::valid_frame("a=1"));
    r.sys.start();
    ASSERT_TRUE(stops_within(r.sys));
    // Not joinable means that stop() has joined the thread, which first had to leave its wait for
    // release().
    EXPECT_FALSE(vantrel::testsupport::LinkAccess::thread(r.sys).joinable());
    EXPECT_EQ(r.link.ReadCalls(), 0u);
    EXPECT_TRUE(vantrel::testsupport::LinkAccess::started(r.sys));
    ASSERT_TRUE(stops_within(r.sys));  // a second stop is harmless
}

TEST(ReceiveThread, DestructorStopsARunningThread) {
    // Held by pointer so that the destructor runs at a chosen moment, with the thread still live
    // and no stop() before it.
    auto r = std::make_unique<Receiver>();
    r->sys.start();
    r->sys.release();
    r->link.Push(vantrel::testsupport::valid_frame("a=1"));
    EXPECT_TRUE(wait_for([&] { return r->queue_size() == 1; }));
    r.reset();  // joins; a leak or hang shows under the sanitizers / time-out
}

TEST(ReceiveThread, FramesArriveInOrder) {
    Receiver r;
    r.sys.start();
    r.sys.release();
    std::string stream;
    for (unsigned i = 0; i < 40; ++i) stream += vantrel::testsupport::sized_frame(90 + i * 3, i);
    // Uneven chunks with pauses between some of them.
    std::mt19937 rng(5);
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 700)(rng);
        r.link.Push(stream.substr(at, n));
        if (n % 3 == 0) r.link.PushPause();
        at += n;
    }
    // Waits on the published count. 40 frames fit in the queue of 64, so none is dropped and tags
    // 0 to 39 must all be there.
    ASSERT_TRUE(wait_for([&] { return r.db.GetChannel(0).i == 40; }));
    ASSERT_TRUE(stops_within(r.sys));
    const auto q = r.queued();
    ASSERT_EQ(q.size(), 40u);
    for (unsigned i = 0; i < 40; ++i) EXPECT_EQ(tag_of(q[i]), i);
}

TEST(ReceiveThread, EndlessFloodStaysBoundedAndStops) {
    // Each read hands out three whole frames and the start of a fourth,
    // which the next read's first frame turns into a failed candidate.
    Receiver r;
    std::string pattern;
    for (unsigned i = 0; i < 3; ++i) pattern += vantrel::testsupport::sized_frame(128, i);
    // Three frames of 128 bytes fill 384, and the first 128 bytes of the 300-byte frame bring the
    // read to 512. The cut frame has no line end, so the scan must drop it in favour of the next
    // read's first "##" and still accept the frame that starts there.
    pattern += vantrel::testsupport::sized_frame(300, 9).substr(0, 512 - pattern.size());
    ASSERT_EQ(pattern.size(), 512u);
    r.link.SetEndless(pattern);
    r.sys.start();
    r.sys.release();
    // More than 5000 frames at 3 per read take at least 1667 reads, about 850 KB, far beyond the
    // capacity allowed below. A buffer that kept consumed bytes would exceed it.
    ASSERT_TRUE(wait_for([&] { return r.db.GetChannel(0).i > 5000; }));
    ASSERT_TRUE(stops_within(r.sys));
    // Every read was scanned before the thread ended; each held 3 frames.
    EXPECT_EQ(std::uint64_t{vantrel::testsupport::LinkAccess::frame_count(r.sys)}, 3 * r.link.ReadCalls());
    EXPECT_LT(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).capacity(), 64u * 1024u);
    EXPECT_LE(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).size(), 512u);
    EXPECT_EQ(r.queue_size(), 64u);
}

// The thread has to go on cycling while m_pComm is null and look at the pointer again later, or
// the frame pushed below would never arrive.
TEST(ReceiveThread, NoLinkKeepsCyclingUntilStopped) {
    Receiver r;
    r.data.m_pComm = nullptr;
    r.sys.start();
    r.sys.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r.data.m_pComm = &r.link;  // the host hands the link over later
    r.link.Push(vantrel::testsupport::valid_frame("a=1"));
    EXPECT_TRUE(wait_for([&] { return r.queue_size() == 1; }));
    ASSERT_TRUE(stops_within(r.sys));
}

TEST(ReceiveThread, ConsumerPopsWhileTheThreadFillsAndStopsAnytime) {
    std::random_device seed_source;
    const unsigned seed = seed_source();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 5; ++round) {
        Receiver r;
        const unsigned total = 3000;
        std::string stream;
        for (unsigned i = 0; i < total; ++i) stream += vantrel::testsupport::sized_frame(60 + i % 50, i);
        for (std::size_t at = 0; at < stream.size(); at += 900) r.link.Push(stream.substr(at, 900));
        r.sys.start();
        r.sys.release();

        std::atomic<bool> done{false};
        std::vector<std::string> popped;
        std::thread consumer([&] {
            while (!done.load()) {
                std::string out;
                int left;
                {
                    // The lock covers just the take, so the receive thread can queue while the
                    // consumer stores the frame or yields.
                    std::lock_guard<HJ::Mutex> lock(vantrel::testsupport::LinkAccess::mutex(r.sys));
                    left = vantrel::testsupport::LinkAccess::pop_recv_string(r.sys, out);
                }
                if (left >= 0) popped.push_back(out);
                else std::this_thread::yield();
            }
        });
        // Stops once 0 to 2000 of the 3000 frames are counted; 0 stops right after release(),
        // possibly before the first read.
        const int stop_after = std::uniform_int_distribution<int>(0, 20)(rng);
        wait_for([&] { return r.db.GetChannel(0).i >= stop_after * 100; }, 10000);
        ASSERT_TRUE(stops_within(r.sys));
        // The consumer is joined before popped is read, since that vector has no lock of its own.
        done = true;
        consumer.join();

        const auto rest = r.queued();
        std::vector<std::string> all = popped;
        all.insert(all.end(), rest.begin(), rest.end());
        // Dropped frames are counted but appear in neither list, so the sum may be lower than the
        // counter but not higher.
        ASSERT_LE(all.size(), std::size_t{vantrel::testsupport::LinkAccess::frame_count(r.sys)});
        ASSERT_LE(rest.size(), 64u);
        unsigned last = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            ASSERT_TRUE(HJ::check_frame(all[i].data(), all[i].size()));
            const unsigned tag = tag_of(all[i]);
            // Drops leave gaps, so tags must rise but need not be consecutive; an equal tag would
            // be a frame delivered twice.
            if (i > 0) {
                ASSERT_GT(tag, last) << "out of order at " << i;
            }
            last = tag;
        }
    }
}

// Another thread reads the counters while the receive thread runs: they
// only grow, every frame counted is queued or dropped, and at the end they
// hold the whole stream.
TEST(ReceiveThread, CountersReadWhileTheThreadRuns) {
    Receiver r;
    const unsigned total = 1000;
    const std::string bad = vantrel::testsupport::make_frame("QN=9;CP=&&&&", "", "0000");
    std::string stream;
    // Each good frame is followed by one with a bad CRC, so frames, rejected and bad_crc must all
    // end at 1000.
    for (unsigned i = 0; i < total; ++i) stream += vantrel::testsupport::sized_frame(60 + i % 50, i) + bad;
    for (std::size_t at = 0; at < stream.size(); at += 700) r.link.Push(stream.substr(at, 700));
    r.sys.start();
    r.sys.release();
    HJ::ReceiveCounters last;
    bool shrank = false;
    bool unaccounted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline ends the loop if the stream never gets through; the check of fed after stop()
    // then fails.
    while (last.scan.fed < stream.size() && std::chrono::steady_clock::now() < deadline) {
        const HJ::ReceiveCounters now = r.sys.receive_counters();
        shrank = shrank || now.scan.fed < last.scan.fed || now.scan.frames < last.scan.frames ||
                 now.scan.bad_crc < last.scan.bad_crc || now.dropped < last.dropped;
        unaccounted = unaccounted || now.dropped > now.scan.frames;
        last = now;
        std::this_thread::yield();
    }
    ASSERT_TRUE(stops_within(r.sys));
    ASSERT_EQ(last.scan.fed, stream.size());
    EXPECT_FALSE(shrank);
    EXPECT_FALSE(unaccounted);
    const HJ::ReceiveCounters end = r.sys.receive_counters();
    EXPECT_EQ(end.scan.frames, total);
    EXPECT_EQ(end.scan.rejected, total);
    EXPECT_EQ(end.scan.bad_crc, total);
    // Nothing takes frames here, so the last 64 stay and 936 are dropped.
    EXPECT_EQ(end.dropped, total - 64);
    EXPECT_EQ(r.queue_size(), 64u);
}

}  // namespace
