// Moves the project's simulated host variables once per collection cycle, so
// that uploads carry changing values.
#pragma once

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "standin/rtdb/InMemoryRtdb.h"
#include "tools/hostrt/ProjectFile.h"

namespace vantrel::host {

class Simulator {
public:
    Simulator(const std::vector<Variable>& variables, unsigned seed);
    // Writes the clocks and, with `move`, the next ramp and walk values.
    void step(IDevRtdbCtrl& db, std::chrono::system_clock::time_point now, bool move = true);
    bool empty() const { return _vars.empty(); }

    // Local time by a strftime format; `millis` appends three digits.
    static std::string format_clock(const std::string& format, bool millis, std::chrono::system_clock::time_point now);

private:
    struct State {
        std::string name;
        DATATYPE type;
        Simulation sim;
        double value;
    };
    double next(State& s);

    std::vector<State> _vars;
    std::mt19937 _random;
};

}  // namespace vantrel::host
