// The simulator's command line.
#pragma once

#include "tools/platform/net/Options.h"

namespace vantrel::platform {

// Fills options from argv. Returns -1 to go on, otherwise the exit code
// (0 after --help, 2 after a bad command line; the message is printed).
int parse_options(int argc, char** argv, Options& options);

}  // namespace vantrel::platform
