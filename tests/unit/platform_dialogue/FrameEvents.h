// Frame events as a station's connection reports them, for the tests of
// what observes them (the store, the web view).
#pragma once

#include <string>

#include "tests/support/FrameMaker.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace platformtest {

// The frame event the station reports for these bytes, with its time.
inline vantrel::common::Event frame_event(int station, const std::string& bytes) {
    vantrel::platform::Piece piece;
    piece.kind = vantrel::platform::Piece::Kind::Candidate;
    piece.bytes = bytes;
    vantrel::common::Event e = vantrel::platform::piece_event(station, piece);
    e["time"] = "2026-01-01T00:00:00.000+00:00";
    return e;
}

// A valid 2011 upload of a station with these CP items.
inline std::string upload(const std::string& mn, const std::string& cp) {
    return vantrel::testsupport::valid_frame("QN=20260101000000000;ST=32;CN=2011;PW=123456;MN=" + mn + ";Flag=5;CP=&&" +
                                             cp + "&&");
}

}  // namespace platformtest
