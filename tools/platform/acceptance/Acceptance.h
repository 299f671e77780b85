// hj212-platform acceptance: the command line, and the run from a profile
// to its report.
#pragma once

#include <ostream>
#include <string>

#include "tools/platform/dialogue/Events.h"

namespace vantrel::platform::acceptance {

struct AcceptanceOptions {
    std::string profile;
    std::string report;
    std::string listen = "127.0.0.1";
    int port = 9000;
    double duration = 120;  // seconds for a station to connect
    bool json = false;
    bool pdf = true;
    bool quick = false;       // the profile's "quick" time scale and steps
    std::string lang = "en";  // of report.pdf and of report.html as it opens: en or zh
    std::string browser;      // empty: chromium on PATH
    std::string db;
    int web_port = -1;
    std::string web_address = "127.0.0.1";
};

// Exit codes: 0 every required item passed, 1 one failed or no station
// came, 2 a bad profile or command line.
constexpr int kAccepted = 0, kRejected = 1, kBadInput = 2;

// argv[0] is "acceptance". Returns -1 to go on, or the exit code.
int parse_acceptance_options(int argc, char** argv, AcceptanceOptions& options);

// Checks the profile (false with the problems on err), so that a bad one
// ends the command before it listens.
int run_acceptance(const AcceptanceOptions& options, platform::EventSink& sink, std::ostream& err);

}  // namespace vantrel::platform::acceptance
