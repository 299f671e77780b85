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
    // For a link whose frames may be encrypted (HJ 212-2025 with a key): a
    // line end inside the CP content that the length field does not agree
    // with does not end a frame. Off, every candidate ends at its first
    // line end, as the HJ 212-2017 receive rules (and the driver without a
    // key) have it.
    void cut_by_length(bool on) { _length_cut = on; }

private:
    std::size_t cut(std::vector<Piece>& out);

    std::string _buffer;
    bool _length_cut = false;
};

}  // namespace vantrel::platform
