// The frames of a stored run, for --replay.
#pragma once

#include <string>
#include <vector>

#include "tools/platform/dialogue/ReplayFrames.h"

namespace vantrel::platform {

// Every stored frame, as received and in order, timed from the first.
bool load_stored_run(const std::string& path, std::vector<ReplayFrame>& out, std::string& error);

}  // namespace vantrel::platform
