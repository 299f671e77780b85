/*
 * Checks the frame ring against a simple model, a std::deque cut to the same capacity, and checks
 * that a failed take leaves the caller's string unchanged.
 */
#include "hj212/link/FrameRing.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace {

using HJ::FrameRing;

// Copies the frames oldest first without taking them, so the ring is unchanged.
std::deque<std::string> contents(const FrameRing& ring) {
    std::deque<std::string> out;
    for (std::size_t i = 0; i < ring.size(); ++i) out.push_back(ring.at(i));
    return out;
}

// Pushes and takes in random runs, the ring going round many times: it
// holds what a deque keeping the newest 64 holds, and says when it dropped.
TEST(FrameRing, KeepsTheNewestLikeABoundedDeque) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Fixed seeds repeat the same run, so a failure can be reproduced.
        std::mt19937 rng(seed);
        FrameRing ring;
        std::deque<std::string> model;
        std::string out;
        for (int step = 0; step < 20000; ++step) {
            // Six in ten steps push and three take, so the ring tends to fill; a clear comes only
            // about once in 500 steps, which leaves time to overflow.
            const unsigned what = rng() % 10;
            if (what < 6) {
                const std::string frame(1 + rng() % 300, static_cast<char>('a' + step % 26));
                // Noted before the push, because push returns true exactly when it had to drop the
                // oldest frame.
                const bool full = model.size() == FrameRing::kCapacity;
                if (full) model.pop_front();
                model.push_back(frame);
                ASSERT_EQ(ring.push(frame.data(), frame.size()), full);
            } else if (what < 9) {
                const bool had = !model.empty();
                ASSERT_EQ(ring.take(out), had);
                if (had) {
                    ASSERT_EQ(out, model.front());
                    model.pop_front();
                }
            } else if (rng() % 50 == 0) {
                ring.clear();
                model.clear();
            }
            ASSERT_EQ(ring.size(), model.size());
        }
        EXPECT_EQ(contents(ring), model);
    }
}

TEST(FrameRing, TakeFromEmptyLeavesOutAlone) {
    FrameRing ring;
    std::string out = "untouched";
    EXPECT_FALSE(ring.take(out));
    EXPECT_EQ(out, "untouched");
    ring.push("ab", 2);
    ring.clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_FALSE(ring.take(out));
    EXPECT_EQ(out, "untouched");
}

}  // namespace
