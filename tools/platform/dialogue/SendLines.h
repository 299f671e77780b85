// The lines an operator or a test gives the simulator to send, and the
// faults it puts into the frames it builds.
#pragma once

#include <string>
#include <vector>

namespace vantrel::platform {

struct ContentFaults {
    bool bad_crc = false;     // last CRC digit moved on by one
    bool bad_length = false;  // length field one more than the segment's size
    bool lower_crc = false;   // CRC digits in lower case (still valid)
};

// The bytes for one line, or nothing for a comment or an empty line:
// "##..." is a raw frame (escapes decoded), a tab-separated row of the public
// frame table sends its frame column, anything else is a data segment that
// gets framed with the faults applied.
bool bytes_for_line(const std::string& line, const ContentFaults& faults, std::string& out);

// A frame around segment, with the faults applied.
std::string build_faulty_frame(const std::string& segment, const ContentFaults& faults);

// The lines of a file, without their line ends; false with a message when it
// cannot be read or is larger than the simulator takes.
bool read_send_file(const std::string& path, std::vector<std::string>& lines, std::string& error);

}  // namespace vantrel::platform
