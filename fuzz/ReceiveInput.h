// The input format of the receive fuzz targets, and the link object they
// feed: byte 0 holds flags (bit 0: repair the length field and CRC of every
// candidate so that inputs get past the checks; bits 1-2: the type of
// channel 0), bytes 1-2 seed the sizes of the reads, the rest is the byte
// stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/ModelCode.h"
#include "hj212/link/Hj212Link.h"
#include "host/DataType.h"
#include "hostbridge/TavoData.h"
#include "standin/rtdb/InMemoryRtdb.h"
#include "tests/support/FrameMaker.h"

namespace receiveinput {

// Longer inputs add nothing: the receive buffer holds a few thousand bytes,
// the queue 64 frames and a frame at most 10011 bytes, while every run of a
// longer input would take longer. The cap keeps a fuzzing hour at millions
// of runs.
constexpr std::size_t kMaxInput = 24 * 1024;

// The largest frame the check accepts, and so the most bytes a candidate
// waiting for its line end may pile up from its "##".
constexpr std::size_t kMaxFrame = 10011;

// Rewrites the length field and CRC of every "##" ... "\r\n" candidate. The
// rewritten bytes are digits, so the first line end after a "##" stays
// where it was found for every later "##" before it.
MODEL_CODE inline void repair(std::string& s) {
    std::size_t e = std::string::npos;
    for (std::size_t at = s.find("##"); at != std::string::npos; at = s.find("##", at + 1)) {
        if (e == std::string::npos || e < at + 2) e = s.find("\r\n", at + 2);
        if (e == std::string::npos) return;
        const std::size_t len = e + 2 - at;
        if (len <= 12 || len > kMaxFrame) continue;
        const std::size_t n = len - 12;
        char field[32];
        std::snprintf(field, sizeof field, "%04zu", n);
        std::memcpy(&s[at + 2], field, 4);
        std::memcpy(&s[at + 6 + n], vantrel::testsupport::reference_crc_text(s.substr(at + 6, n)).data(), 4);
    }
}

struct ReceiveInput {
    DATATYPE channel_type = DT_INT;
    std::uint32_t rng = 1;
    std::string stream;

    // The size of the next read, at most `left`: mostly short reads,
    // sometimes a whole drain.
    MODEL_CODE std::size_t next_read(std::size_t left) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        const std::size_t n = (rng & 7u) == 0 ? 1 + rng % 32768 : 1 + rng % 600;
        return n < left ? n : left;
    }
};

// False for an input too short or too long to be one.
MODEL_CODE inline bool decode(const std::uint8_t* data, std::size_t size, ReceiveInput& out) {
    if (size < 3 || size > kMaxInput) return false;
    const unsigned flags = data[0];
    const DATATYPE types[] = {DT_INT, DT_DOUBLE, DT_STRING, 0};
    out.channel_type = types[(flags >> 1) & 3u];
    out.rng = (static_cast<std::uint32_t>(data[1]) << 8 | data[2]) * 2654435761u + 1;
    out.stream.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    if (flags & 1u) repair(out.stream);
    return true;
}

// The link object wired as the driver wires it, over an in-memory database
// whose channel 0 has the input's type. Channel 0 is read as it stands: the
// stand-in database keeps no history of writes.
struct LinkUnderTest {
    explicit LinkUnderTest(DATATYPE channel_type) {
        db.AddChannel(0, channel_type);
        host.m_pRtdb = &db;
        sys.set_host_data(&host);
    }

    vantrel::standin::InMemoryRtdb db;
    TAVO_DATA host;
    HJ::HJ212_link sys;
};

}  // namespace receiveinput
