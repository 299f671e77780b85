/*
 * Steps a Simulator against a recording database and reads back what it wrote, so each check sees
 * the values the database holds after a step. The clock text is checked directly through the
 * static format_clock with a fixed time.
 */
#include "tests/support/RecordingRtdb.h"
#include "tools/hostrt/Simulator.h"

#include <gtest/gtest.h>

namespace vantrel::host {
namespace {

Variable simulated(const std::string& name, DATATYPE type, Simulation::Kind kind, double start, double step, double lo,
                   double hi) {
    Variable v;
    v.name = name;
    v.type = type;
    // Both value fields get the start, so one helper serves int and double variables; the int one
    // drops any fraction.
    v.int_value = static_cast<int>(start);
    v.double_value = start;
    v.simulate.kind = kind;
    v.simulate.step = step;
    v.simulate.min = lo;
    v.simulate.max = hi;
    return v;
}

TEST(Simulator, RampWrapsAndWalkStaysInRange) {
    testsupport::RecordingRtdb db;
    db.AddInt("Flow", 0);
    db.AddDouble("Cod", 0);
    Simulator sim({simulated("Flow", DT_INT, Simulation::Ramp, 8, 1, 5, 10),
                   simulated("Cod", DT_DOUBLE, Simulation::Walk, 20, 5, 18, 22)},
                  7);
    std::vector<int> flows;
    bool cod_moved = false;
    for (int i = 0; i < 200; ++i) {
        sim.step(db, std::chrono::system_clock::now());
        if (i < 5) flows.push_back(db.Get("Flow").i);
        // The step of 5 is wider than the whole range of 18 to 22, so an unbounded walk would soon
        // leave it.
        const double cod = db.Get("Cod").d;
        ASSERT_GE(cod, 18.0);
        ASSERT_LE(cod, 22.0);
        cod_moved = cod_moved || cod != 20.0;
    }
    // The start value 8 is never written, as a step advances first: 9, 10, then 11 passes the
    // maximum and wraps to 5.
    EXPECT_EQ(flows, (std::vector<int>{9, 10, 5, 6, 7}));
    EXPECT_TRUE(cod_moved);
}

TEST(Simulator, ClockAppendsMilliseconds) {
    // In UTC this is 7 ms into 1971; zones west of it still read 1970. The 7 must come out padded
    // to three digits.
    const auto t =
        std::chrono::system_clock::time_point{} + std::chrono::seconds(86400 * 365) + std::chrono::milliseconds(7);
    const std::string plain = Simulator::format_clock("%Y", false, t);
    EXPECT_TRUE(plain == "1970" || plain == "1971") << plain;  // depends on the local time zone
    EXPECT_EQ(Simulator::format_clock("%Y", true, t), plain + "007");
}

TEST(Simulator, OnlySimulatedVariablesAreWritten) {
    testsupport::RecordingRtdb db;
    db.AddString("Now", "");
    Variable fixed;
    fixed.name = "Mn";
    Variable clock;
    clock.name = "Now";
    clock.simulate.kind = Simulation::Clock;
    Simulator sim({fixed, clock}, 1);
    sim.step(db, std::chrono::system_clock::now());
    EXPECT_EQ(db.Get("Now").s.size(), 14u);
    EXPECT_EQ(db.calls(standin::kSetStringByName), 1);
}

}  // namespace
}  // namespace vantrel::host
