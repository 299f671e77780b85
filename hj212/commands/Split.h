// Cutting command arguments and template items at separator characters.
#pragma once

#include <string>
#include <vector>

namespace HJ {

// Blank-trimmed pieces of text between any of the separator characters;
// empty pieces (adjacent separators, or at either end) are dropped, a piece
// of blanks only becomes an empty string. Blank means 0x20 only.
std::vector<std::string> split(const std::string& text, const std::string& separators);

// Removes leading and trailing spaces (0x20 only).
std::string trim_blanks(const std::string& text);

}  // namespace HJ
