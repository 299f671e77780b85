// Picking one value out of a frame or a data segment.
#pragma once

#include <string>

namespace HJ {

// The key "CP" takes the text between the first "&&" and the next (or the
// end), untrimmed. Any other key takes the blank-trimmed value of the first
// occurrence of key followed by "=", up to the next "," or ";". Only the
// first occurrence of the key is tried. False, value untouched, when nothing
// is found.
bool pick_value(const std::string& source, const std::string& key, std::string& value);

}  // namespace HJ
