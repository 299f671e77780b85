// Fresh request numbers: QN is the local time as yyyyMMddHHmmsszzz, and two
// requests never share one, even when they are made in the same millisecond.
#pragma once

#include <chrono>
#include <string>

namespace vantrel::platform {

// The time as yyyyMMddHHmmss (local), and with milliseconds as a QN.
std::string local_time_text(std::chrono::system_clock::time_point t);
std::string qn_text(std::chrono::system_clock::time_point t);

class QnClock {
public:
    // now, or one millisecond after the last QN when now is not later.
    std::string next(std::chrono::system_clock::time_point now);

private:
    std::chrono::system_clock::time_point _last{};
};

}  // namespace vantrel::platform
