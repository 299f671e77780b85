// Cuts one station's byte stream into frame candidates and garbage, with a
// bounded buffer. Every received byte ends up in exactly one piece.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/FrameVerdict.h"

namespace vantrel::platform {

struct Piece {
    enum class Kind { Candidate, Garbage };
    Kind kind = Kind::Garbage;
    std::string bytes;
    std::string reason;  // why garbage was dropped
    // What the cutter's check said of a candidate; none for a piece made
    // elsewhere, which is checked when it is recorded.
    std::optional<common::FrameCheck> check;
};

class FrameCutter {
public:
    // The longest valid frame: a 9999-byte segment and 12 bytes around it.
    static constexpr std::size_t kMaxFrame = 9999 + 12;

    // Appends bytes and moves every piece that is complete into out.
    void feed(const char* bytes, std::size_t len, std::vector<Piece>& out);
    // The bytes still waiting for the rest of a frame.
    std::size_t pending() const { return _buffer.size(); }
    // Hands out those bytes as garbage (the station went away).
    void flush(std::vector<Piece>& out);

private:
    std::size_t cut(std::vector<Piece>& out);

    std::string _buffer;
};

}  // namespace vantrel::platform
