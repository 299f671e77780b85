/*
 * Appends each event and its line end under one lock, so that lines from two threads cannot mix,
 * and formats the values that go into them.
 */
#include "tests/plugin/transcript/Transcript.h"

#include <cstdio>

#include "tools/common/Escape.h"

namespace transcript {

void Transcript::line(const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    _text += text;
    _text += '\n';
}

std::string Transcript::text() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _text;
}

std::string shown(const std::string& bytes) { return "\"" + vantrel::common::escape_bytes(bytes) + "\""; }

std::string number(double value) {
    char text[64];
    // Seventeen significant digits keep any two different doubles apart in the text.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace transcript
