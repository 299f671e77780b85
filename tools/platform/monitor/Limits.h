// Limits of factors for every station ("*") or by MN, from a JSON file:
//   {"*": {"w01018": {"upper": 100}},
//    "<MN>": {"w01001": {"lower": 6, "upper": 9, "kinds": ["hour", "day"]}}}
// "kinds" names the data kinds a rule is written for (realtime, minute,
// hour, day); without it a limit holds for every kind.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vantrel::platform {

struct FactorLimit {
    std::optional<double> upper, lower;
    std::set<std::string> kinds;  // CNs: 2011, 2051, 2061, 2031; empty: all

    bool applies_to(const std::string& cn) const { return kinds.empty() || kinds.count(cn) != 0; }
};
using Limits = std::map<std::string, std::map<std::string, FactorLimit>>;

constexpr std::size_t kMaxLimitStations = 10000;
constexpr std::size_t kMaxLimitFactors = 256;

// False with the reason.
bool parse_limits(const std::string& text, Limits& out, std::string& error);
// A station's own limit of a factor first, then the one for every station.
const FactorLimit* limit_for(const Limits& limits, const std::string& mn, const std::string& code);

}  // namespace vantrel::platform
