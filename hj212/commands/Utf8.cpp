/*
 * Decodes one sequence at a time: the lead byte sets how many bytes follow and the lowest code
 * that length may carry, and the assembled code is then checked against the limits. Empty text is
 * valid.
 */
#include "hj212/commands/Utf8.h"

namespace HJ {

bool is_valid_utf8(const std::string& text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t more = 0;
        unsigned long code = 0;
        unsigned long lowest = 0;
        // 0xC0 and 0xC1 are left out because they could only encode values below 0x80.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
            lowest = 0x10000;
        } else {
            return false;
        }
        // Checked before the loop so that a sequence cut off at the end is not read past the text.
        if (n - i - 1 < more) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to 0xD800, a surrogate; both are
        // refused here.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

}  // namespace HJ
