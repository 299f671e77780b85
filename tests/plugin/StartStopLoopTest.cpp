// The whole life of a device, many times over, with the receive thread live
// and frames arriving while it is stopped: shutdown races show up here
// (and under the thread and address sanitizers).
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/plugin/PluginKit.h"
#include "tests/support/RecordingRtdb.h"

using namespace plugintest;
using vantrel::standin::ScriptedLink;
using vantrel::testsupport::RecordingRtdb;

namespace {

// VANTREL_STARTSTOP_ROUNDS overrides the number of rounds, for soak runs.
int round_count() {
    if (const char* env = std::getenv("VANTREL_STARTSTOP_ROUNDS")) {
        const int n = std::atoi(env);
        if (n > 0) return n;
    }
    return 1000;
}

TEST(StartStopLoop, CreateRunCleanupDestroy) {
    FastSleep fast;
    const std::string frame = frame_around("QN=20240101000000000;ST=32;CN=2011;CP=&&w01018-Rtd=1.5&&");
    const auto cfg = time_config(1);
    const int rounds = round_count();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        RecordingRtdb db;
        db.AddChannel(0, DT_INT);
        db.AddString("F", "");
        db.AddInt("L", 0);
        db.AddInt("N", 0);
        db.AddString("Seg", "ST=32;CN=2011");
        db.AddInt("Ok", 9);
        ScriptedLink link;
        // Created and versioned here; destroyed at the end of the round even
        // when an assertion ends it early.
        Device dev(&db);
        IDeviceCtrl* ctrl = dev.get();
        ASSERT_NE(nullptr, ctrl);
        ASSERT_EQ(0, ctrl->InitDevice(cfg.data(), static_cast<int>(cfg.size())));
        ASSERT_EQ(0, ctrl->UpdataCommunication(&link));
        link.Push(frame + frame);
        const int codes[2] = {0, 0};
        ASSERT_EQ(kNoStatus, ctrl->CollectDevData(codes, 2));
        // Every tenth round waits for both frames; the others let the
        // commands race the receive thread for the queue.
        const bool settle = round % 10 == 0;
        if (settle) {
            ASSERT_TRUE(wait_for([&] { return db.GetChannel(0).i == 2; }));
        }
        ASSERT_EQ(0, ctrl->DevIOCtrl("GetQueueSize(N)"));
        ASSERT_EQ(0, ctrl->DevIOCtrl("GetData(F,L)"));
        if (settle) {
            ASSERT_EQ(2, db.Get("N").i);
            ASSERT_EQ(frame, db.Get("F").s);
            ASSERT_EQ(1, db.Get("L").i);
        }
        ASSERT_EQ(0, ctrl->DevIOCtrl("Send(Seg,Ok)"));
        ASSERT_EQ(5, ctrl->DevIOCtrl("Nope()"));
        ASSERT_EQ(5, ctrl->CollectDevData(codes, 2));
        // Stopped while frames may still be on their way in.
        link.Push(frame);
        ASSERT_EQ(0, ctrl->CleanupDevice());
        ASSERT_EQ(0, db.Get("Ok").i);
        const std::string got = db.Get("F").s;
        ASSERT_TRUE(got.empty() || got == frame);
    }
}

}  // namespace
