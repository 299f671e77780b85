/*
 * Runs the decode subcommand: it reads a whole file or all of stdin into memory, has decode_frames
 * turn the text into events, and prints each one as JSON or readable text. The exit code is 0 when
 * every verdict is "ok", 1 when one is not, and 2 when the input cannot be read.
 */
#include "tools/platform/cli/DecodeCommand.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include "tools/common/FrameDescription.h"
#include "tools/common/RegularFile.h"
#include "tools/platform/dialogue/Decode.h"

namespace vantrel::platform {

using common::Event;
using common::event_json;
using common::event_text;

namespace {

// One limit for both sources, since the text is held in memory as a whole.
constexpr std::size_t kMaxInput = 16u << 20;

}  // namespace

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
        // The last, short block makes read() fail but still leaves a count, so gcount() must be
        // tested too or the tail would be lost.
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
            text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
            if (text.size() > kMaxInput) {
                std::cerr << "hj212-platform decode: more than 16 MiB on stdin\n";
                return 2;
            }
        }
    }
    // Input without any frame, such as only empty lines, stays true and exits with 0.
    bool all_ok = true;
    int n = 0;
    // The largest size_t lifts the cap on frames; the input size is the bound here.
    for (const Event& e : decode_frames(text, static_cast<std::size_t>(-1))) {
        all_ok = all_ok && event_text(e, "verdict") == "ok";
        if (json) {
            std::cout << event_json(e) << '\n';
            continue;
        }
        if (event_text(e, "verdict") == "not-a-frame") {
            std::cout << "line " << ++n << ": not a frame: " << event_text(e, "reason") << ": " << event_text(e, "raw")
                      << '\n';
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
