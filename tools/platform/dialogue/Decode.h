// What hj212-platform decode and the web view's decode pane show: frames
// pasted or piped, one a line, made readable with their verdict, fields, names,
// warnings and the frame as it should be (length field and CRC right).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/platform/dialogue/Events.h"

namespace vantrel::platform {

// One "decoded" event per line that holds a frame ("##...", escapes such as
// \r\n decoded, the line end optional), a row of the public frame table, or
// a bare data segment (framed as it should be, "composed": true). At most
// max_frames; comments ("#" without a second "#") and empty lines skipped.
std::vector<common::Event> decode_frames(const std::string& text, std::size_t max_frames);

}  // namespace vantrel::platform
