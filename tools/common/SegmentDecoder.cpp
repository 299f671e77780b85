#include "tools/common/SegmentDecoder.h"

namespace vantrel::common {

namespace {

// Items of text between separators; empty pieces are skipped and a piece
// without '=' is a key with an empty value.
void split_items(const std::string& text, const char* separators, Items& out, std::vector<std::string>& bare) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(separators, pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) {
            const std::string piece = text.substr(pos, end - pos);
            const std::size_t eq = piece.find('=');
            if (eq == std::string::npos) {
                out.emplace_back(piece, std::string());
                bare.push_back(piece);
            } else out.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
        }
        pos = end + 1;
    }
}

// "CP=&&" at the start of the segment or right after a ';'.
std::size_t find_cp(const std::string& segment) {
    std::size_t at = segment.find("CP=&&");
    while (at != std::string::npos && at != 0 && segment[at - 1] != ';') at = segment.find("CP=&&", at + 1);
    return at;
}

}  // namespace

DecodedSegment decode_segment(const std::string& segment) {
    DecodedSegment d;
    const std::size_t cp = find_cp(segment);
    if (cp == std::string::npos) {
        split_items(segment, ";", d.fields, d.bare);
        return d;
    }
    d.has_cp = true;
    split_items(segment.substr(0, cp), ";", d.fields, d.bare);
    const std::size_t body = cp + 5;
    // The CP content may hold ';' and ',' but not "&&": its last "&&" closes it.
    const std::size_t close = segment.rfind("&&");
    if (close == std::string::npos || close < body) {
        split_items(segment.substr(body), ";,", d.cp, d.bare);
        return d;
    }
    d.cp_terminated = true;
    split_items(segment.substr(body, close - body), ";,", d.cp, d.bare);
    split_items(segment.substr(close + 2), ";", d.fields, d.bare);
    return d;
}

const std::string* find_item(const Items& items, const std::string& key) {
    for (const auto& item : items)
        if (item.first == key) return &item.second;
    return nullptr;
}

}  // namespace vantrel::common
