/*
 * Drives a StationRegistry with frame() and disconnected() calls and checks the station states
 * that result. A frame ties a connection number to an MN, and disconnected() gets only the number,
 * so it depends on the frame that came before. A station is online while at least one connection
 * is tied to it. Stations declared in a parsed file are listed even before their first frame.
 * Times are plain numbers passed in, so no test waits on a clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/platform/monitor/StationRegistry.h"

namespace {

using vantrel::platform::parse_stations_file;
using vantrel::platform::StationRegistry;
using vantrel::platform::StationsFile;
using vantrel::platform::StationState;

// Uses EXPECT_TRUE because a fatal ASSERT cannot be used in a function that returns a value; after
// a failed parse the test goes on with whatever the file holds.
StationsFile file_of(const std::string& text) {
    StationsFile file;
    std::string error;
    EXPECT_TRUE(parse_stations_file(text, "s.ini", file, error)) << error;
    return file;
}

TEST(StationRegistry, OneMnIsOneStationAcrossReconnects) {
    StationRegistry registry;
    registry.frame(1, "MN1", "2011", 1000);
    registry.disconnected(1, 5000);
    // This pointer is read again after later frames and disconnects, so the registry must keep the
    // station at the same address and update it in place.
    const auto* s = registry.find("MN1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state(), StationState::Offline);
    EXPECT_EQ(s->offline_since_ms, 5000);

    registry.frame(8, "MN1", "2051", 9000);
    registry.frame(11, "MN1", "2011", 9500);  // a second connection of the same station
    EXPECT_EQ(registry.stations().size(), 1u);
    EXPECT_EQ(s->state(), StationState::Online);
    EXPECT_FALSE(s->offline_since_ms);
    // Counts returns from offline, not connections: connection 8 ends an outage, while 11 joins a
    // station already online.
    EXPECT_EQ(s->reconnects, 1u);
    EXPECT_EQ(s->first_seen_ms, 1000);
    EXPECT_EQ(s->last_upload_ms.at("2011"), 9500);
    EXPECT_EQ(s->last_upload_ms.at("2051"), 9000);
    // The spans are 1000 to 5000 and one begun at the return, which has no end until the last
    // connection goes at 12000.
    ASSERT_EQ(s->online.size(), 2u);
    EXPECT_EQ(s->online[0].to_ms, 5000);
    EXPECT_FALSE(s->online[1].to_ms);

    registry.disconnected(8, 10000);  // one connection left: still online
    EXPECT_EQ(s->state(), StationState::Online);
    registry.disconnected(11, 12000);
    EXPECT_EQ(s->state(), StationState::Offline);
    EXPECT_EQ(s->online[1].to_ms, 12000);
    EXPECT_EQ(registry.mn_of(11), "");
}

TEST(StationRegistry, DeclaredStationsFirstAndUnknownOnesApart) {
    // B2 stands before A1 in the file and Z9 sends first, so the expected list shows file order,
    // then undeclared stations, not order of arrival or of MN.
    StationRegistry registry(file_of("[B2]\nname = b\n[A1]\nname = a\n"));
    registry.frame(3, "Z9", "2011", 100);
    registry.frame(4, "A1", "2011", 100);
    const auto list = registry.stations();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->entry.mn, "B2");
    EXPECT_EQ(list[0]->state(), StationState::NeverSeen);
    EXPECT_EQ(list[1]->entry.mn, "A1");
    EXPECT_TRUE(list[1]->declared);
    EXPECT_EQ(list[1]->entry.name, "a");
    EXPECT_EQ(list[2]->entry.mn, "Z9");
    EXPECT_FALSE(list[2]->declared);
    EXPECT_TRUE(registry.has_file());
}

TEST(StationRegistry, AConnectionThatChangesItsMnMovesToTheOtherStation) {
    StationRegistry registry;
    registry.frame(1, "A1", "2011", 100);
    // No disconnect comes between the two frames; the move alone must take A1's only connection
    // away.
    registry.frame(1, "B2", "2011", 200);
    EXPECT_EQ(registry.find("A1")->state(), StationState::Offline);
    EXPECT_EQ(registry.find("B2")->state(), StationState::Online);
    EXPECT_EQ(registry.mn_of(1), "B2");
}

TEST(StationRegistry, KeepsBoundedWhateverThePeerSends) {
    StationRegistry registry;
    EXPECT_EQ(registry.frame(1, "", "2011", 0), nullptr);
    EXPECT_EQ(registry.frame(1, "not an mn", "2011", 0), nullptr);
    // The first kMaxUndeclared stations stay and the last five are dropped and counted. Nothing
    // older is evicted, so M0 can still be found below.
    for (std::size_t i = 0; i < StationRegistry::kMaxUndeclared + 5; ++i)
        registry.frame(1, "M" + std::to_string(i), "2011", 0);
    EXPECT_EQ(registry.stations().size(), StationRegistry::kMaxUndeclared);
    EXPECT_EQ(registry.undeclared_dropped(), 5u);

    // A flapping link keeps only the newest online spans.
    for (int i = 0; i < 1000; ++i) {
        registry.frame(2, "M0", "2011", i * 10);
        registry.disconnected(2, i * 10 + 5);
    }
    EXPECT_EQ(registry.find("M0")->online.size(), StationRegistry::kMaxOnlineSpans);
}

TEST(StationRegistry, OverdueAfterTwiceTheDeclaredInterval) {
    StationRegistry registry(file_of("[A1]\nrtd_interval = 30\nmin_interval = 5\n"));
    registry.frame(1, "A1", "2011", 0);
    const auto* s = registry.find("A1");
    struct Case {
        const char* cn;
        std::int64_t now;
        bool overdue;
    };
    // The bound is strict: with 30 s declared, exactly 60000 ms is still in time and 60001 is
    // overdue. 2061 has no interval in the file, yet is overdue just after two hours, when 2031 is
    // not.
    const Case cases[] = {
        {"2011", 60000, false},    {"2011", 60001, true},   // 2 x 30 s since the last one
        {"2051", 600000, false},   {"2051", 600001, true},  // none yet: 2 x 5 min since it came online
        {"2061", 7200001, true},   {"2031", 7200001, false},
        {"2021", 99999999, false},  // no interval known: never overdue
    };
    for (const auto& c : cases) EXPECT_EQ(StationRegistry::overdue(*s, c.cn, c.now), c.overdue) << c.cn << " " << c.now;
    registry.disconnected(1, 1000);
    EXPECT_FALSE(StationRegistry::overdue(*s, "2011", 999999)) << "an offline station is offline, not overdue";
}

}  // namespace
