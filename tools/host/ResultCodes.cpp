/*
 * Turns a numeric result into readable text, depending on where the number came from.
 * ResultMeaning settles the codes whose meaning depends on the source first, then falls back to
 * the table shared by all sources.
 */
#include "tools/host/ResultCodes.h"

namespace hostrt {

namespace {

// Codes any operation of the driver may answer.
std::string common_meaning(long long code) {
    // The casts make these labels negative: 0x80000001 is -2147483647. A code widened from
    // unsigned, 2147483649, would not match.
    switch (code) {
    case -2:
        return "the driver has no link";
    case -3:
        return "the driver has no database interface";
    case -6:
        return "no device data: InitDevice did not succeed, or CleanupDevice ran";
    case static_cast<int>(0x80000000u):
        return "no database interface for a host-variable accessor";
    case static_cast<int>(0x80000001u):
        return "invalid argument (null pointer, zero count or length, negative channel, bad type)";
    case static_cast<int>(0x80000002u):
        return "the database refused the call (host interface version below 1)";
    case static_cast<int>(0x80000003u):
        return "out of memory, or no receive thread could be started";
    default:
        return {};
    }
}

}  // namespace

std::string ResultMeaning(ResultSource source, long long code) {
    // 4 and 5 have these meanings only outside direct calls; for a Call they reach the end and
    // give an empty string.
    if (source != ResultSource::Call) {
        const char* last = source == ResultSource::Collect ? "last command " : "";
        switch (code) {
        case 4:
            return std::string(last) + "could not write an output variable";
        case 5:
            return std::string(last) + "malformed, unknown or wrong argument count";
        default:
            break;
        }
    }
    // Must come before the general zero test, because zero has a meaning of its own for Collect.
    if (source == ResultSource::Collect) {
        if (code == 2147483647) return "no failure: the last command ran, or none has run yet";
        if (code == 0) return "no collect codes given";
    }
    if (code == 0) return {};
    const std::string meaning = common_meaning(code);
    // An unlisted code is named unknown except for a Call, where empty means there is nothing to
    // add.
    return meaning.empty() ? (source == ResultSource::Call ? std::string() : std::string("unknown code")) : meaning;
}

}  // namespace hostrt
