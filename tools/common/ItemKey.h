// An item key of the CP field taken apart into its code and its field:
// "w01018-Rtd", "SB1-RS", "a34013-ZsRtd", "i12001-Info".
//
// The rule, the one every tool uses: the first '-' splits the key, since no
// code has one; what comes before it is the code, what comes after it the
// field (later dashes belong to the field). A key without a '-' ("i12001",
// "DataTime", "RtdInterval") is a code alone, with no field.
#pragma once

#include <string>

namespace vantrel::common {

struct ItemKey {
    std::string code;
    std::string field;       // empty when the key has no '-' (or nothing after it)
    bool has_field = false;  // the key has a '-'
};

ItemKey split_item_key(const std::string& key);

}  // namespace vantrel::common
