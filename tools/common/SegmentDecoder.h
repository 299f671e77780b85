// Reads a data segment's items: "key=value" pairs separated by ';', with the
// CP field "CP=&&...&&" whose items are separated by ';' and ','.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantrel::common {

using Items = std::vector<std::pair<std::string, std::string>>;

struct DecodedSegment {
    Items fields;  // outside CP, in order
    Items cp;      // inside CP, in order
    bool has_cp = false;
    bool cp_terminated = false;     // the closing "&&" was found
    std::vector<std::string> bare;  // keys of items written without '=', in or out of CP
};

DecodedSegment decode_segment(const std::string& segment);

// The value of the first item named key, or nullptr.
const std::string* find_item(const Items& items, const std::string& key);

}  // namespace vantrel::common
