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
    const vantrel::common::DecodedSegment d = vantrel::common::decode_segment(segment);
    // Every key and value is a piece of the segment.
    for (const auto* items : {&d.fields, &d.cp})
        for (const auto& item : *items)
            if (segment.find(item.first) == std::string::npos || segment.find(item.second) == std::string::npos)
                std::abort();
    if (d.cp_terminated && !d.has_cp) std::abort();
    if (segment.size() > 9999) return 0;
    vantrel::platform::Piece piece;
    piece.kind = vantrel::platform::Piece::Kind::Candidate;
    piece.bytes = vantrel::testsupport::valid_frame(segment);
    const vantrel::common::FrameCheck check = vantrel::common::check_candidate(piece.bytes);
    // Printable ASCII framed with the reference CRC is a valid frame.
    bool printable = !segment.empty();
    for (const char c : segment) printable = printable && c >= 0x20 && c <= 0x7E;
    if (printable && check.verdict != vantrel::common::Verdict::Ok) std::abort();
    const vantrel::common::Event event = vantrel::platform::piece_event(1, piece);
    (void)vantrel::platform::render_text(event);
    (void)vantrel::common::event_json(event);
    return 0;
}
