// What the report's files share: how an item counts, the items that decided
// the verdict, and the escaping and times they write.
#pragma once

#include <string>
#include <vector>

#include "tools/platform/acceptance/Items.h"

namespace vantrel::platform::acceptance {

// How an item counts in a report: a failure decides the verdict (a required
// item that failed or did not run), a warning does not (a warned item, an
// advisory one that failed), and an advisory item that did not run is skipped.
enum class Outcome { Passed, Failure, Warning, Skipped };
Outcome outcome(const Item& item);

struct Counts {
    int pass = 0, fail = 0, warn = 0, not_run = 0;
    int failures = 0, warnings = 0, skipped = 0;  // by outcome
};
Counts count(const std::vector<Item>& items);

// The ids of the items that decided a verdict of not accepted, in report
// order; empty for an accepted run.
std::vector<std::string> decided_by(const std::vector<Item>& items);

std::string esc(const std::string& s);  // for HTML and XML text and attributes
std::string iso(double epoch);          // local, with milliseconds

}  // namespace vantrel::platform::acceptance
