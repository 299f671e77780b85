/*
 * Generates changing values for the variables that have a simulation and writes them to the
 * database by name. The constructor copies each one's settings and start value into a private
 * state, and every step advances that state rather than reading the database back. Clocks depend
 * only on the time passed in; the walks share one seeded generator, so their order in the list
 * affects the values drawn.
 */
#include "tools/hostrt/Simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vantrel::host {

Simulator::Simulator(const std::vector<Variable>& variables, unsigned seed) : _random(seed) {
    for (const Variable& v : variables) {
        if (v.simulate.kind == Simulation::None) continue;
        const double start = v.type == DT_INT ? v.int_value : v.double_value;
        _vars.push_back({v.name, v.type, v.simulate, start});
    }
}

double Simulator::next(State& s) {
    const Simulation& sim = s.sim;
    if (sim.kind == Simulation::Ramp) {
        s.value += sim.step;
        // The overshoot is discarded: with min 0, max 10 and step 4 the values run 4, 8, 0, 4. The
        // second test does the same for a negative step.
        if (s.value > sim.max) s.value = sim.min;
        if (s.value < sim.min) s.value = sim.max;
    } else {
        std::uniform_real_distribution<double> delta(-std::fabs(sim.step), std::fabs(sim.step));
        s.value = std::clamp(s.value + delta(_random), sim.min, sim.max);
    }
    return s.value;
}

void Simulator::step(IDevRtdbCtrl& db, std::chrono::system_clock::time_point now, bool move) {
    for (State& s : _vars) {
        if (s.sim.kind == Simulation::Clock) {
            std::string text = format_clock(s.sim.format, s.sim.millis, now);
            db.SetValueByName(s.name.c_str(), text);
            continue;
        }
        if (!move) continue;
        // The state keeps the unrounded value, so small steps add up on an integer: from 5 with
        // step 0.25 it writes 5, 6, 6, 6.
        const double v = next(s);
        if (s.type == DT_INT) {
            // The range was checked against int when the project was read.
            db.SetValueByName(s.name.c_str(), static_cast<int>(std::lround(v)));
        } else {
            // Three decimals, as an instrument would report them.
            db.SetValueByName(s.name.c_str(), std::round(v * 1000.0) / 1000.0);
        }
    }
}

std::string Simulator::format_clock(const std::string& format, bool millis, std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[256];
    // The project chooses the format; strftime writes at most the buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &local);
#pragma GCC diagnostic pop
    // strftime returns 0 when the result does not fit and leaves the buffer unspecified, so only n
    // characters are taken.
    std::string out(buf, n);
    if (millis) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(ms < 0 ? ms + 1000 : ms));
        out += digits;
    }
    return out;
}

}  // namespace vantrel::host
