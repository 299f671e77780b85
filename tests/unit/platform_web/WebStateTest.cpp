#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/FrameMaker.h"
#include "tests/unit/platform/FrameEvents.h"
#include "tools/platform/web/WebFeed.h"
#include "tools/platform/web/WebState.h"

namespace {

using platform::Event;
using platformtest::frame_event;
using platformtest::upload;

Event connect(int station) {
    return Event{{"event", "connect"}, {"station", station}, {"peer", "127.0.0.1:5000"}, {"time", "T0"}};
}

TEST(WebState, CountsFramesKeepsTheLatestValueAndPointsPerFactor) {
    platform::WebState state;
    EXPECT_TRUE(state.observe(frame_event(1, upload("MN1", "a21026-Rtd=1")), 0).empty()) << "no station yet";
    EXPECT_EQ(state.observe(connect(1), 0)["type"], "station");
    const Event first = state.observe(frame_event(1, upload("MN1", "a21026-Rtd=1.5,a21026-Flag=N")), 1000);
    std::string bad = upload("MN1", "a21026-Rtd=99");
    bad[bad.size() - 3] = bad[bad.size() - 3] == 'A' ? 'B' : 'A';
    const Event rejected = state.observe(frame_event(1, bad), 2000);
    state.observe(frame_event(1, upload("MN1", "a21026-Rtd=2.5,a21026-Flag=N")), 3000);

    EXPECT_EQ(first["type"], "frame");
    EXPECT_EQ(first["items"].size(), 2u);
    EXPECT_EQ(rejected["frame"]["verdict"], "bad-crc");
    EXPECT_TRUE(rejected["frame"].contains("raw"));
    EXPECT_FALSE(rejected.contains("items")) << "a rejected frame's values are not shown as the latest";

    const Event stations = state.stations();
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0]["mn"], "MN1");
    EXPECT_EQ(stations[0]["ok"], 2);
    EXPECT_EQ(stations[0]["rejected"], 1);
    bool seen = false;
    for (const auto& item : stations[0]["latest"])
        if (item["key"] == "a21026-Rtd") {
            seen = true;
            EXPECT_EQ(item["value"], "2.5");
        }
    EXPECT_TRUE(seen);
    const Event points = state.series(1, "a21026-Rtd");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1]["ms"], 3000);
    EXPECT_EQ(points[1]["value"], 2.5);
    EXPECT_TRUE(state.series(1, "a21026-Flag").empty());
    EXPECT_EQ(state.frames().size(), 3u);

    const Event gone = state.observe(Event{{"event", "disconnect"}, {"station", 1}, {"reason", "closed"}}, 4000);
    EXPECT_EQ(gone["station"]["connected"], false);
}

TEST(WebState, AnswersToRequestsAreNotFactors) {
    platform::WebState state;
    state.observe(connect(1), 0);
    const Event answer = state.observe(
        frame_event(1, testsupport::ValidFrame("QN=1;ST=32;CN=9012;PW=123456;MN=M;Flag=4;CP=&&ExeRtn=1&&")), 0);
    EXPECT_EQ(answer["type"], "frame");
    EXPECT_FALSE(answer.contains("items"));
    EXPECT_TRUE(state.stations()[0]["latest"].empty());
    EXPECT_EQ(state.stations()[0]["ok"], 1);
}

TEST(WebState, StaysBounded) {
    platform::WebState state;
    for (int id = 1; id <= static_cast<int>(platform::WebState::kStationsKept) + 20; ++id) {
        state.observe(connect(id), 0);
        state.observe(Event{{"event", "disconnect"}, {"station", id}, {"reason", "x"}}, 0);
    }
    EXPECT_LE(state.stations().size(), platform::WebState::kStationsKept + 1);
    state.observe(connect(1000), 0);
    std::string cp;
    for (int k = 0; k < 100; ++k)
        cp += (k ? "," : "") + std::string("k") + std::to_string(k) + "-Rtd=" + std::to_string(k);
    for (std::size_t i = 0; i < platform::WebState::kPointsKept + 50; ++i)
        state.observe(frame_event(1000, upload("M", cp)), static_cast<std::int64_t>(i));
    EXPECT_EQ(state.frames().size(), platform::WebState::kFramesKept);
    EXPECT_EQ(state.series(1000, "k0-Rtd").size(), platform::WebState::kPointsKept);
    for (const auto& s : state.stations())
        if (s["id"] == 1000) {
            EXPECT_EQ(s["latest"].size(), platform::WebState::kKeysPerStation);
        }
    for (int i = 0; i < 150; ++i)
        state.observe(Event{{"event", "exchange"}, {"station", 1000}, {"outcome", "done"}, {"data", {1, 2}}}, 0);
    EXPECT_EQ(state.exchanges().size(), platform::WebState::kExchangesKept);
    EXPECT_FALSE(state.exchanges()[0].contains("data"));
}

TEST(WebState, ShowsTheProgressOfAnAcceptanceRun) {
    platform::WebState state;
    EXPECT_TRUE(state.acceptance().is_null()) << "no run, nothing to show";
    Event step = {{"event", "acceptance"}, {"step", "connect"}, {"steps_done", 0}, {"steps", 10}, {"profile", "ww"}};
    EXPECT_EQ(state.observe(step, 0)["type"], "acceptance");
    step["step"] = "history";
    step["steps_done"] = 5;
    const Event m = state.observe(step, 1);
    EXPECT_EQ(m["acceptance"]["step"], "history");
    EXPECT_EQ(m["acceptance"]["steps_done"], 5);
    EXPECT_EQ(m["acceptance"]["steps"], 10);
    for (int i = 0; i < 150; ++i)
        state.observe({{"event", "acceptance_item"}, {"id", "frame.qn"}, {"verdict", "pass"}, {"required", true}}, 2);
    EXPECT_EQ(state.acceptance()["items"].size(), platform::WebState::kAcceptanceItemsKept);
    EXPECT_EQ(state.acceptance()["items"][0]["verdict"], "pass");
    const Event done = state.observe({{"event", "acceptance_done"}, {"accepted", false}}, 3);
    EXPECT_EQ(done["acceptance"]["done"], true);
    EXPECT_EQ(done["acceptance"]["accepted"], false);
    EXPECT_EQ(done["acceptance"]["steps_done"], 10);
    // A new run starts afresh.
    step["step"] = "connect";
    step["steps_done"] = 0;
    EXPECT_TRUE(state.observe(step, 4)["acceptance"]["items"].empty());
}

TEST(WebFeed, AFullQueueDropsAndAsksForAResyncInsteadOfWaiting) {
    platform::WebFeed feed(2, 3);
    auto slow = feed.subscribe();
    auto quick = feed.subscribe();
    ASSERT_TRUE(slow && quick);
    EXPECT_EQ(feed.subscribe(), nullptr) << "the cap on live connections";
    std::string message;
    for (int i = 0; i < 5; ++i) {
        feed.publish("m" + std::to_string(i));
        ASSERT_TRUE(feed.next(quick, std::chrono::milliseconds(0), message));
        EXPECT_EQ(message, "m" + std::to_string(i));
    }
    ASSERT_TRUE(feed.next(slow, std::chrono::milliseconds(0), message));
    EXPECT_EQ(message, "resync");
    EXPECT_FALSE(feed.next(slow, std::chrono::milliseconds(0), message)) << "the backlog went with the resync";
    feed.unsubscribe(slow);
    EXPECT_NE(feed.subscribe(), nullptr);
}

TEST(WebFeed, StopWakesAWaitingReader) {
    platform::WebFeed feed;
    auto client = feed.subscribe();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        feed.stop();
    });
    std::string message;
    EXPECT_FALSE(feed.next(client, std::chrono::hours(1), message));
    EXPECT_TRUE(feed.stopped());
    stopper.join();
    EXPECT_EQ(feed.subscribe(), nullptr);
}

}  // namespace
