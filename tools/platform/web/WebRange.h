// Which Range headers are served. One range is served from the answer in
// place; a list of them would be cut and copied one part at a time (a few
// thousand ranges over one file are gigabytes), so a list, or a value that
// is not one plain byte range, is ignored and the whole answer sent, as a
// server may.
#pragma once

#include <string>

namespace vantrel::platform {

bool range_served(const std::string& value);

}  // namespace vantrel::platform
