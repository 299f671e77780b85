/*
 * Reads a table of three tab-separated columns, verdict, note and escaped bytes, into frames; a
 * malformed row stops the whole load.
 */
#include "tests/support/PublicFrames.h"

#include <fstream>
#include <stdexcept>

#include "tools/common/Escape.h"

namespace vantrel::testsupport {

std::string unescape(const std::string& text) { return common::unescape_bytes(text); }

std::vector<PublicFrame> load_public_frames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<PublicFrame> frames;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The file is opened in binary, so a CRLF line ending leaves its '\r' here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab1 = line.find('\t');
        // Without a first tab, npos is passed on, and the single check below covers both cases.
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": expected three columns");
        const std::string verdict = line.substr(0, tab1);
        if (verdict != "accept" && verdict != "reject")
            throw std::runtime_error(path + ":" + std::to_string(number) + ": bad verdict " + verdict);
        PublicFrame f;
        f.accept = verdict == "accept";
        f.note = line.substr(tab1 + 1, tab2 - tab1 - 1);
        // Everything after the second tab belongs to the frame, further tabs included.
        f.bytes = unescape(line.substr(tab2 + 1));
        // Counts skipped comments and blank lines too, so it matches an editor's numbering.
        f.line = number;
        frames.push_back(std::move(f));
    }
    if (frames.empty()) throw std::runtime_error(path + ": no frames");
    return frames;
}

std::vector<PublicFrame> load_public_frames() {
    return load_public_frames(std::string(VANTREL_TEST_DATA) + "/public-frames.tsv");
}

}  // namespace vantrel::testsupport
