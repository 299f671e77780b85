#include "hj212/commands/Split.h"

namespace HJ {

std::string trim_blanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& text, const std::string& separators) {
    std::vector<std::string> pieces;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t end = text.find_first_of(separators, offset);
        if (end == std::string::npos) end = text.size();
        if (end > offset) {
            // A piece of blanks only is kept, as an empty string: a script
            // that writes "a, ,b" means three arguments.
            pieces.push_back(trim_blanks(text.substr(offset, end - offset)));
            offset = end;
        } else {
            ++offset;  // on a separator: adjacent separators give no piece
        }
    }
    return pieces;
}

}  // namespace HJ
