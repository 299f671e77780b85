/*
 * Lifts the process's soft descriptor limit as far as the hard limit lets it, then puts any
 * shortfall left over into words for the operator.
 */
#include "tools/platform/net/FileLimit.h"

#include <sys/resource.h>

namespace vantrel::platform {

FileLimit raise_open_file_limit(unsigned long long needed) {
    FileLimit out;
    out.needed = needed;
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return out;
    out.soft = lim.rlim_cur;
    out.hard = lim.rlim_max;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < needed) {
        struct rlimit want = lim;
        // The hard limit stays as it is: with soft 1024, hard 4096 and needed 5000 this asks for
        // 4096 and enough stays false, while needed 3000 asks for 3000.
        want.rlim_cur = (lim.rlim_max == RLIM_INFINITY || lim.rlim_max >= needed) ? needed : lim.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &want) == 0) {
            out.raised = true;
            out.soft = want.rlim_cur;
        }
    }
    out.enough = lim.rlim_cur == RLIM_INFINITY || out.soft >= needed;
    return out;
}

std::string file_limit_message(const FileLimit& limit) {
    if (limit.enough) return std::string();
    return "the open-file limit is " + std::to_string(limit.soft) + " (hard limit " + std::to_string(limit.hard) +
           "), below the " + std::to_string(limit.needed) +
           " this run may need: stations past it are refused; raise the hard limit (ulimit -Hn) to serve them all";
}

}  // namespace vantrel::platform
