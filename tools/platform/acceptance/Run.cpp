/*
 * Answers look-ups over the record of an acceptance run by linear search, in the order things were
 * recorded. The pointers handed out lead into the run's own vectors, so they hold until the next
 * frame or request is appended.
 */
#include "tools/platform/acceptance/Run.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vantrel::platform::acceptance {

std::string Frame::segment() const {
    // "##" + 4-digit length ... CRC (4) + "\r\n"
    if (!valid || bytes.size() < 12) return std::string();
    // Six bytes go at each end: a 20-byte frame gives 8 bytes of segment, and one of exactly 12
    // gives an empty string.
    return bytes.substr(6, bytes.size() - 12);
}

// Gives the earliest request with that purpose, or null.
const Sent* Run::find_sent(const std::string& purpose) const {
    for (const Sent& s : sent)
        if (s.purpose == purpose) return &s;
    return nullptr;
}

std::vector<const Sent*> Run::all_sent(const std::string& purpose) const {
    std::vector<const Sent*> out;
    for (const Sent& s : sent)
        if (s.purpose == purpose) out.push_back(&s);
    return out;
}

std::vector<const Frame*> Run::answers(const std::string& qn, const std::string& cn) const {
    std::vector<const Frame*> out;
    for (const Frame& f : frames)
        if (f.from_station && f.valid && f.text("QN") == qn && (cn.empty() || f.text("CN") == cn)) out.push_back(&f);
    return out;
}

std::string local_time_text(double seconds) {
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace vantrel::platform::acceptance
