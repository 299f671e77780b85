// The platform's segment decoder on any text, and a frame made of that
// text as the platform shows it (verdict, event, readable line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/FrameMaker.h"
#include "tools/common/FrameVerdict.h"
#include "tools/common/SegmentDecoder.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/FrameCutter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string segment(reinterpret_cast<const char*>(data), size);
    const platform::DecodedSegment d = platform::decode_segment(segment);
    // Every key and value is a piece of the segment.
    for (const auto* items : {&d.fields, &d.cp})
        for (const auto& item : *items)
            if (segment.find(item.first) == std::string::npos || segment.find(item.second) == std::string::npos)
                std::abort();
    if (d.cp_terminated && !d.has_cp) std::abort();
    if (segment.size() > 9999) return 0;
    platform::Piece piece;
    piece.kind = platform::Piece::Kind::Candidate;
    piece.bytes = testsupport::valid_frame(segment);
    const platform::FrameCheck check = platform::check_candidate(piece.bytes);
    // Printable ASCII framed with the reference CRC is a valid frame.
    bool printable = !segment.empty();
    for (const char c : segment) printable = printable && c >= 0x20 && c <= 0x7E;
    if (printable && check.verdict != platform::Verdict::Ok) std::abort();
    const platform::Event event = platform::piece_event(1, piece);
    (void)platform::render_text(event);
    (void)platform::event_json(event);
    return 0;
}
