#include "tools/platform/dialogue/Decode.h"

#include "tools/common/Escape.h"
#include "tools/common/FrameDescription.h"
#include "tools/common/FrameLayout.h"
#include "tools/platform/dialogue/SendLines.h"

namespace vantrel::platform {

using common::Event;

std::vector<Event> decode_frames(const std::string& text, std::size_t max_frames) {
    std::vector<Event> out;
    const common::CodeTable& codes = common::CodeTable::builtin();
    std::size_t at = 0;
    while (at < text.size() && out.size() < max_frames) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        std::string bytes;
        if (!bytes_for_line(line, ContentFaults{}, bytes)) continue;
        const bool composed = line.compare(0, 2, "##") != 0 && line.find('\t') == std::string::npos;
        // A line that is neither a frame nor a data segment is said to be
        // none, not framed into a frame that checks "ok".
        if (composed && line.find("CN=") == std::string::npos && line.find("CP=&&") == std::string::npos) {
            out.push_back(Event{{"event", "decoded"},
                                {"verdict", "not-a-frame"},
                                {"reason", "no \"##\" header, and no data segment (QN=...;ST=...;CN=...;CP=&&...&&)"},
                                {"raw", common::escape_bytes(line)}});
            continue;
        }
        // A pasted frame has often lost its line end.
        if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) bytes += "\r\n";
        Event e{{"event", "decoded"}};
        if (composed) e["composed"] = true;
        const common::FrameDescription d = common::describe(bytes, codes);
        common::add_frame_json(bytes, d, codes, e);
        // The frame as it should be: the bytes between the length field and
        // the CRC taken as the data segment.
        if (bytes.size() >= common::kFrameOverhead) {
            const std::string segment = bytes.substr(6, bytes.size() - common::kFrameOverhead);
            const std::string fixed = build_faulty_frame(segment, ContentFaults{});
            if (fixed != bytes) e["should_be"] = common::escape_bytes(fixed);
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace vantrel::platform
