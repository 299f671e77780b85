// The byte stream of the transcript run, in the deliveries the link hands
// the plug-in: each delivery is one drain of the link, so one scan. Fixed
// once the transcript is recorded: a change here needs a new recording.
#pragma once

#include <string>
#include <vector>

#include "tests/support/PublicFrames.h"

namespace transcript {

struct Delivery {
    std::string bytes;
};

struct InputGroup {
    std::string name;
    std::vector<Delivery> deliveries;  // taken out of the queue after the last one
};

// Every group, in the order the run delivers them.
std::vector<InputGroup> input_groups(const std::vector<vantrel::testsupport::PublicFrame>& frames);

}  // namespace transcript
