// hj212-platform decode: frames from a file or stdin, one a line, made
// readable (dialogue/Decode.h).
#pragma once

namespace vantrel::platform {

// The subcommand's command line; returns the exit code (1 when a frame
// failed a check).
int decode_main(int argc, char** argv);

}  // namespace vantrel::platform
