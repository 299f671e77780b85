// C-style escapes for bytes in text: how frames are shown and typed.
#pragma once

#include <string>

namespace platform {

// \r \n \t \\ and \xHH for every other byte outside printable ASCII.
std::string escape_bytes(const std::string& bytes);

// The inverse, lenient: an unknown or incomplete escape stands for itself.
std::string unescape_bytes(const std::string& text);

}  // namespace platform
