// The public HJ 212 frames of tests/data/public-frames.tsv, unescaped.
#pragma once

#include <string>
#include <vector>

namespace vantrel::testsupport {

struct PublicFrame {
    bool accept = false;  // verdict under the receive rules
    std::string note;
    std::string bytes;  // the frame as it travels on the link
    int line = 0;       // line in the file, for messages
};

// The table's C escapes decoded (\r \n \t \\ \xNN); any other escape is
// kept as it stands.
std::string unescape(const std::string& text);

// Reads the table; throws std::runtime_error when the file is missing or a
// row is malformed, so that a test cannot pass on an empty table.
std::vector<PublicFrame> load_public_frames(const std::string& path);

// The table in tests/data.
std::vector<PublicFrame> load_public_frames();

}  // namespace vantrel::testsupport
