// Every command that gets past the argument check is paced: one that came
// back within 4 ticks is followed by Tavo_Sleep(5, 0). The clock is fake:
// each reading advances it by a chosen step, so a command "takes" one step.
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "standin/hosttools/HostClock.h"
#include "tests/plugin/PluginKit.h"
#include "tests/support/RecordingRtdb.h"

using namespace plugintest;
using vantrel::standin::ScriptedLink;
using vantrel::testsupport::RecordingRtdb;

namespace {

std::atomic<unsigned> g_now{0};
std::atomic<unsigned> g_step{0};
std::mutex g_sleep_mutex;
std::vector<std::pair<int, int>> g_sleeps;

unsigned stepping_ticks() { return g_now.fetch_add(g_step.load()); }
void record_sleep(int ms, int reserved) {
    std::lock_guard<std::mutex> lock(g_sleep_mutex);
    g_sleeps.emplace_back(ms, reserved);
}

class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddInt("N", 0);
        const auto cfg = time_config(1);
        // Initialised and linked, but never collected: the receive thread
        // stays parked and cannot read the fake clock.
        ASSERT_EQ(0, dev->InitDevice(cfg.data(), static_cast<int>(cfg.size())));
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        HostClock_Override(&stepping_ticks, &record_sleep);
    }
    void TearDown() override { HostClock_Override(nullptr, nullptr); }

    static std::vector<std::pair<int, int>> take_sleeps() {
        std::lock_guard<std::mutex> lock(g_sleep_mutex);
        std::vector<std::pair<int, int>> out;
        out.swap(g_sleeps);
        return out;
    }

    RecordingRtdb db;
    ScriptedLink link;
    Device dev{&db};
};

TEST_F(Pacing, ShortCommandsArePausedLongOnesAreNot) {
    using Sleeps = std::vector<std::pair<int, int>>;
    const Sleeps paused{{5, 0}};
    struct Case {
        const char* command;
        unsigned start;
        unsigned step;
        Sleeps sleeps;
    };
    const Case cases[] = {
        {"GetQueueSize(N)", 100, 2, paused},
        {"GetQueueSize(N)", 100, 0, paused},
        {"GetQueueSize(N)", 100, 4, paused},
        {"GetQueueSize(N)", 100, 5, {}},
        {"GetQueueSize(N)", 100, 10, {}},
        {"GetQueueSize(N)", 0xFFFFFFFFu, 2, paused},  // the tick count wraps
        {"GetQueueSize(N)", 0xFFFFFFFEu, 10, {}},
        {"GetQueueSize", 100, 2, paused},  // refused texts too
        {"Nope(N)", 100, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " step " + std::to_string(c.step));
        take_sleeps();
        g_now.store(c.start);
        g_step.store(c.step);
        dev->DevIOCtrl(c.command);
        EXPECT_EQ(c.sleeps, take_sleeps());
    }
}

TEST_F(Pacing, ChannelWritesArePacedAndRefusedCallsAreNot) {
    g_step.store(1);
    take_sleeps();
    int v = 1;
    dev->WriteChannel(0, DT_INT, &v);
    dev->WriteChannel(0, 9, &v);  // empty text: still paced
    EXPECT_EQ(2u, take_sleeps().size());
    dev->DevIOCtrl(nullptr);
    dev->WriteChannel(-1, DT_INT, &v);
    dev->WriteChannel(0, DT_INT, nullptr);
    EXPECT_TRUE(take_sleeps().empty());
}

}  // namespace
