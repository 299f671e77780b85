/*
 * Decides how much an item weighs in the reports, adds up the items and supplies the escaping and
 * time format the writers share. outcome() combines the verdict with the required flag, and both
 * count() and decided_by() go through it, so a change there reaches every tally and list of
 * failures.
 */
#include "tools/platform/acceptance/ReportParts.h"

#include "tools/common/HtmlText.h"

#include <cstdio>
#include <ctime>

namespace vantrel::platform::acceptance {

Outcome outcome(const Item& item) {
    switch (item.verdict) {
    case ItemVerdict::Pass:
        return Outcome::Passed;
    case ItemVerdict::Warn:
        return Outcome::Warning;
    case ItemVerdict::Fail:
        return item.required ? Outcome::Failure : Outcome::Warning;
    case ItemVerdict::NotRun:
        return item.required ? Outcome::Failure : Outcome::Skipped;
    }
    // Reached only if the verdict holds a value outside the enum; it then counts as a failure and
    // cannot slip through as passed.
    return Outcome::Failure;
}

// Keeps two separate tallies. An advisory item that failed adds one to fail and one to warnings; a
// required item not run adds one to not_run and one to failures.
Counts count(const std::vector<Item>& items) {
    Counts c;
    for (const Item& i : items) {
        switch (i.verdict) {
        case ItemVerdict::Pass:
            ++c.pass;
            break;
        case ItemVerdict::Fail:
            ++c.fail;
            break;
        case ItemVerdict::Warn:
            ++c.warn;
            break;
        case ItemVerdict::NotRun:
            ++c.not_run;
            break;
        }
        switch (outcome(i)) {
        case Outcome::Failure:
            ++c.failures;
            break;
        case Outcome::Warning:
            ++c.warnings;
            break;
        case Outcome::Skipped:
            ++c.skipped;
            break;
        case Outcome::Passed:
            break;
        }
    }
    return c;
}

std::vector<std::string> decided_by(const std::vector<Item>& items) {
    std::vector<std::string> ids;
    for (const Item& i : items)
        if (outcome(i) == Outcome::Failure) ids.push_back(i.id);
    return ids;
}

std::string esc(const std::string& s) { return common::html_escape(s); }

// The fraction is cut, not rounded: 12.75 gives second 12 and .750.
std::string iso(double epoch) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((epoch - static_cast<double>(t)) * 1000));
    return buf;
}

}  // namespace vantrel::platform::acceptance
