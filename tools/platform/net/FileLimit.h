// The open-file limit a run needs: a descriptor per station, per web
// connection, and a few of the platform's own. The common soft limit
// (1024) is below that for a thousand stations, and an accept that fails
// with "Too many open files" leaves a station unanswered.
#pragma once

#include <string>

namespace vantrel::platform {

struct FileLimit {
    unsigned long long needed = 0;
    unsigned long long soft = 0;  // after the raise
    unsigned long long hard = 0;
    bool raised = false;  // the soft limit was raised
    bool enough = false;  // soft >= needed
};

// Raises the soft limit towards `needed` (to the hard limit at most).
FileLimit raise_open_file_limit(unsigned long long needed);

// What to tell the operator, or "" when nothing needs saying.
std::string file_limit_message(const FileLimit& limit);

}  // namespace vantrel::platform
