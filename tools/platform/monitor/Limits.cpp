/*
 * Reads limits from JSON text and looks them up. parse_limits() walks stations and their factors,
 * and parse_factor() checks one rule and turns its kind names into the CNs that applies_to()
 * compares. The first error ends the parse with a message naming the place.
 */
#include "tools/platform/monitor/Limits.h"

#include <nlohmann/json.hpp>

namespace vantrel::platform {

namespace {

// The data kinds by the names a limits file uses.
std::optional<std::string> kind_cn(const std::string& name) {
    if (name == "realtime") return std::string("2011");
    if (name == "minute") return std::string("2051");
    if (name == "hour") return std::string("2061");
    if (name == "day") return std::string("2031");
    return std::nullopt;
}

// Fills limit as it goes, so after false it may be half filled; the caller then discards it. An
// empty object passes and gives a rule without bounds.
bool parse_factor(const nlohmann::json& l, const std::string& where, FactorLimit& limit, std::string& error) {
    if (!l.is_object()) {
        error = where + "{\"upper\": N, \"lower\": N} wanted";
        return false;
    }
    for (auto bound = l.begin(); bound != l.end(); ++bound) {
        if (bound.key() == "kinds") {
            // An empty list is refused because an empty set means all kinds in applies_to().
            if (!bound.value().is_array() || bound.value().empty()) {
                error = where + "\"kinds\" is a list of realtime, minute, hour, day";
                return false;
            }
            for (const auto& k : bound.value()) {
                const auto cn = k.is_string() ? kind_cn(k.get<std::string>()) : std::nullopt;
                if (!cn) {
                    error = where + "\"kinds\" is a list of realtime, minute, hour, day";
                    return false;
                }
                limit.kinds.insert(*cn);
            }
            continue;
        }
        if ((bound.key() != "upper" && bound.key() != "lower") || !bound.value().is_number()) {
            error = where + "only \"upper\" and \"lower\", numbers, and \"kinds\"";
            return false;
        }
        (bound.key() == "upper" ? limit.upper : limit.lower) = bound.value().get<double>();
    }
    // Equal bounds are allowed: lower 7 and upper 7 leave one value inside.
    if (limit.upper && limit.lower && *limit.lower > *limit.upper) {
        error = where + "lower above upper";
        return false;
    }
    return true;
}

}  // namespace

bool parse_limits(const std::string& text, Limits& out, std::string& error) {
    // With exceptions turned off, bad JSON comes back as a discarded value to test for.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "limits: a JSON object {\"*\" or MN: {factor: {\"upper\": N, \"lower\": N}}} wanted";
        return false;
    }
    if (j.size() > kMaxLimitStations) {
        error = "limits: more than " + std::to_string(kMaxLimitStations) + " stations";
        return false;
    }
    // Built apart from out, so a failed parse leaves the caller's limits as they were.
    Limits limits;
    for (auto station = j.begin(); station != j.end(); ++station) {
        if (!station.value().is_object() || station.value().size() > kMaxLimitFactors) {
            error = "limits: " + station.key() + ": an object of at most " + std::to_string(kMaxLimitFactors) +
                    " factors wanted";
            return false;
        }
        for (auto factor = station.value().begin(); factor != station.value().end(); ++factor) {
            FactorLimit limit;
            if (!parse_factor(factor.value(), "limits: " + station.key() + "." + factor.key() + ": ", limit, error)) {
                return false;
            }
            // A station with an empty object gets no entry here, so lookups for it go on to "*".
            limits[station.key()][factor.key()] = limit;
        }
    }
    out = std::move(limits);
    return true;
}

// The fallback is per factor, and rules are not merged: a station's own rule with just an upper
// bound hides a lower bound given under "*". Kinds are not looked at here, so that is left to
// applies_to(). The pointer leads into limits and lasts as long as that entry does.
const FactorLimit* limit_for(const Limits& limits, const std::string& mn, const std::string& code) {
    for (const std::string& who : {mn, std::string("*")}) {
        auto station = limits.find(who);
        if (station == limits.end()) continue;
        auto factor = station->second.find(code);
        if (factor != station->second.end()) return &factor->second;
    }
    return nullptr;
}

}  // namespace vantrel::platform
