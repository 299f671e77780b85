/*
 * Turns operator text into the bytes to send. read_send_file splits a file into lines, and
 * bytes_for_line then sorts each one: table rows and raw frames are only unescaped, while a data
 * segment is unescaped and framed by build_faulty_frame. Faults therefore touch only frames built
 * here.
 */
#include "tools/platform/dialogue/SendLines.h"

#include <cctype>

#include "tools/common/Escape.h"
#include "tools/common/FrameBuilder.h"
#include "tools/common/FrameLayout.h"
#include "tools/common/RegularFile.h"

namespace vantrel::platform {

namespace {

constexpr std::size_t kMaxFileBytes = 16u << 20;
// The error text in read_send_file spells this number out, so change both together.
constexpr std::size_t kMaxLines = 100000;

char next_hex_digit(char c) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
        if (digits[i] == c) return digits[(i + 1) % 16];
    // Only upper-case digits are found above; anything else becomes '0'.
    return '0';
}

// The third column of "accept<TAB>note<TAB>frame" / "reject<TAB>...".
bool table_row_frame(const std::string& line, std::string& frame) {
    const std::size_t t1 = line.find('\t');
    if (t1 == std::string::npos) return false;
    const std::string verdict = line.substr(0, t1);
    if (verdict != "accept" && verdict != "reject") return false;
    const std::size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos) return false;
    frame = line.substr(t2 + 1);
    return true;
}

}  // namespace

std::string build_faulty_frame(const std::string& segment, const ContentFaults& faults) {
    std::string crc = common::segment_crc(segment);
    // Must run before the lower-casing, since next_hex_digit knows upper case only: 1A0F becomes
    // 1A00. Needs a CRC of at least four characters.
    if (faults.bad_crc) crc[3] = next_hex_digit(crc[3]);
    if (faults.lower_crc)
        for (char& c : crc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return common::assemble_frame(common::frame_length_field(segment.size() + (faults.bad_length ? 1 : 0)), segment,
                                  crc);
}

bool bytes_for_line(const std::string& line, const ContentFaults& faults, std::string& out) {
    if (line.empty()) return false;
    std::string frame;
    if (table_row_frame(line, frame)) {
        out = common::unescape_bytes(frame);
        return true;
    }
    // Tested before the single '#', or raw frames would be dropped as comments.
    if (line.compare(0, 2, "##") == 0) {
        out = common::unescape_bytes(line);
        return true;
    }
    if (line[0] == '#') return false;
    out = build_faulty_frame(common::unescape_bytes(line), faults);
    return true;
}

bool read_send_file(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::string text;
    if (!common::read_regular_file(path, kMaxFileBytes, text, error)) return false;
    std::size_t at = 0;
    while (at < text.size()) {
        // Lines the caller already put in the vector count too, and those added before a failure
        // stay.
        if (lines.size() >= kMaxLines) {
            error = path + ": more than 100000 lines";
            return false;
        }
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // Blank lines are kept, so indexes match line numbers, but a final newline adds none:
        // "a\n\nb\n" gives "a", "", "b".
        at = end + 1;
    }
    return true;
}

}  // namespace vantrel::platform
