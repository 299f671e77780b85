#include "tools/platform/dialogue/Decode.h"

#include <iostream>
#include <iterator>

#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include "tools/common/Escape.h"
#include "tools/common/FrameDescription.h"
#include "tools/common/FrameLayout.h"
#include "tools/common/RegularFile.h"
#include "tools/platform/dialogue/SendLines.h"

namespace vantrel::platform {

using common::Event;
using common::event_json;
using common::event_text;

namespace {

constexpr std::size_t kMaxInput = 16u << 20;

}  // namespace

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

int decode_main(int argc, char** argv) {
    CLI::App app{"Decodes HJ 212 frames, one a line, from a file or stdin: verdict, fields, names, warnings"};
    std::string file;
    bool json = false;
    app.add_option("file", file, "The file (default: stdin)");
    app.add_flag("--json", json, "One JSON object a frame");
    if (const int done = common::parse_command_line(app, argc, argv); done >= 0) return done;
    std::string text, error;
    if (!file.empty()) {
        if (!common::read_regular_file(file, kMaxInput, text, error)) {
            std::cerr << "hj212-platform decode: " << error << '\n';
            return 2;
        }
    } else {
        char buffer[65536];
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
            text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
            if (text.size() > kMaxInput) {
                std::cerr << "hj212-platform decode: more than 16 MiB on stdin\n";
                return 2;
            }
        }
    }
    bool all_ok = true;
    int n = 0;
    for (const Event& e : decode_frames(text, static_cast<std::size_t>(-1))) {
        all_ok = all_ok && event_text(e, "verdict") == "ok";
        if (json) {
            std::cout << event_json(e) << '\n';
            continue;
        }
        std::cout << "frame " << ++n << (e.contains("composed") ? " (composed from a data segment)" : "") << ": "
                  << common::frame_text(e) << '\n';
        if (e.contains("composed")) std::cout << "        frame: " << event_text(e, "raw") << '\n';
        if (e.contains("should_be")) std::cout << "        should be: " << event_text(e, "should_be") << '\n';
    }
    return all_ok ? 0 : 1;
}

}  // namespace vantrel::platform
