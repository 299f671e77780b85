// The receive path (scan, check, queue, count, publish) against a literal
// model of it, on random bytes cut into random reads.
//
// Input: byte 0 holds flags (bit 0: repair the length field and CRC of every
// candidate so that inputs get past the checks; bits 1-2: channel 0 type),
// bytes 1-2 seed the read sizes, the rest is the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>

#include "driver/TavoData.h"
#include "hj212/frame/Frame.h"
#include "hj212/link/Hj212System.h"
#include "standin/testhost/InMemoryRtdb.h"
#include "tests/support/FrameMaker.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "receive_fuzz: %s\n", what);
    std::abort();
}

bool literal_check(const std::string& f) {
    if (f.size() <= 12) return false;
    const long m = std::strtol(f.substr(2, 4).c_str(), nullptr, 10);
    if (m < 0 || static_cast<std::size_t>(m) + 12 != f.size()) return false;
    if (f.find('\0') != std::string::npos) return false;
    const std::string crc = testsupport::ReferenceCrcText(f.substr(6, static_cast<std::size_t>(m)));
    return strncasecmp(crc.c_str(), f.c_str() + 6 + m, 4) == 0;
}

// The largest frame the check accepts, and so the most bytes a candidate
// waiting for its line end may pile up from its "##".
constexpr std::size_t kMaxFrame = 10011;

// A candidate at the front of buffer that has no line end: once it is longer
// than any frame it gives way to the next "##" inside it, again and again;
// without one the buffer empties, but for a final "#".
void give_up_overlong_candidate(std::string& buffer) {
    while (buffer.size() > kMaxFrame) {
        const std::size_t t = buffer.find("##", 1);
        if (t == std::string::npos) {
            buffer = buffer.back() == '#' ? "#" : "";
            return;
        }
        buffer.erase(0, t);
    }
}

// The receive rules written the plain way: search and erase from the front.
struct Model {
    std::string buffer;
    std::deque<std::string> queue;
    std::uint32_t count = 0;

    void receive(const std::string& bytes) {
        buffer += bytes;
        for (;;) {
            const std::size_t s = buffer.find("##");
            if (s == std::string::npos) {
                buffer = (!buffer.empty() && buffer.back() == '#') ? "#" : "";
                return;
            }
            const std::size_t e = buffer.find("\r\n", s + 2);
            if (e == std::string::npos) {
                buffer.erase(0, s);
                give_up_overlong_candidate(buffer);
                return;
            }
            const std::string cand = buffer.substr(s, e + 2 - s);
            if (literal_check(cand)) {
                if (queue.size() >= 64) queue.pop_front();
                queue.push_back(cand);
                ++count;
                buffer.erase(0, e + 2);
                continue;
            }
            const std::size_t t = buffer.find("##", s + 1);
            buffer.erase(0, t < e ? t : e + 2);
        }
    }
};

// Rewrites the length field and CRC of every "##" ... "\r\n" candidate.
void repair(std::string& s) {
    for (std::size_t at = s.find("##"); at != std::string::npos; at = s.find("##", at + 1)) {
        const std::size_t e = s.find("\r\n", at + 2);
        if (e == std::string::npos) return;
        const std::size_t len = e + 2 - at;
        if (len <= 12 || len > 10011) continue;
        const std::size_t n = len - 12;
        char field[32];
        std::snprintf(field, sizeof field, "%04zu", n);
        std::memcpy(&s[at + 2], field, 4);
        std::memcpy(&s[at + 6 + n], testsupport::ReferenceCrcText(s.substr(at + 6, n)).data(), 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    const unsigned flags = data[0];
    std::uint32_t rng = (static_cast<std::uint32_t>(data[1]) << 8 | data[2]) * 2654435761u + 1;
    std::string stream(reinterpret_cast<const char*>(data + 3), size - 3);
    if (flags & 1u) repair(stream);

    testhost::InMemoryRtdb db;
    const DATATYPE types[] = {DT_INT, DT_DOUBLE, DT_STRING, 0};
    db.AddChannel(0, types[(flags >> 1) & 3u]);
    TAVO_DATA host;
    host.m_pRtdb = &db;
    HJ::HJ212_system sys;
    sys._host_data = &host;
    Model model;

    for (std::size_t at = 0; at < stream.size();) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        // Mostly short reads, sometimes a whole drain.
        std::size_t n = (rng & 7u) == 0 ? 1 + rng % 32768 : 1 + rng % 600;
        if (n > stream.size() - at) n = stream.size() - at;
        sys._receive_bytes(stream.data() + at, n);
        model.receive(stream.substr(at, n));
        at += n;

        if (sys._recv_buffer.size() > kMaxFrame) fail("receive buffer above its bound");
        if (sys._recv_buffer != model.buffer) fail("pending bytes differ from the model");
        if (sys._frame_count != model.count) fail("frame count differs from the model");
    }
    std::lock_guard<std::mutex> lock(sys._mutex);
    if (sys._recv_queue.size() > 64) fail("queue above 64");
    if (sys._recv_queue != model.queue) fail("queue differs from the model");
    for (const auto& f : sys._recv_queue)
        if (!HJ::check_frame(f.data(), f.size()) || !literal_check(f)) fail("queued frame fails the check");
    return 0;
}
