// The receive path (scan, check, queue, count, publish) against a plain
// model of it, on random bytes cut into random reads.
//
// Input: see ReceiveInput.h.
#include <strings.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "fuzz/ReceiveInput.h"
#include "hj212/frame/Frame.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"

namespace {

using receiveinput::kMaxFrame;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "receive_fuzz: %s\n", what);
    std::abort();
}

MODEL_CODE bool literal_check(const char* f, std::size_t size) {
    if (size <= 12) return false;
    const long m = std::strtol(std::string(f + 2, 4).c_str(), nullptr, 10);
    if (m < 0 || static_cast<std::size_t>(m) + 12 != size) return false;
    if (std::memchr(f, '\0', size) != nullptr) return false;
    const std::string crc = vantrel::testsupport::reference_crc_text(std::string(f + 6, static_cast<std::size_t>(m)));
    return strncasecmp(crc.c_str(), f + 6 + m, 4) == 0;
}

// What becomes of a candidate whose line end has not come yet.
struct Unterminated {
    enum What { Wait, ResumeAt } what;
    std::size_t at;  // ResumeAt: the scan goes on from here
};

// The rule for giving up an unterminated candidate that starts at `start`
// (the buffer holds everything received and not yet done with): it waits
// while it could still become the largest frame the check accepts; once
// longer, it gives way to the next "##" inside it, and without one the
// buffer empties but for a final "#".
MODEL_CODE Unterminated give_up_unterminated(const std::string& buffer, std::size_t start) {
    if (buffer.size() - start <= kMaxFrame) return {Unterminated::Wait, start};
    const std::size_t next = buffer.find("##", start + 1);
    if (next != std::string::npos) return {Unterminated::ResumeAt, next};
    return {Unterminated::ResumeAt, buffer.size() - (buffer.back() == '#' ? 1 : 0)};
}

// The receive rules written the plain way, in linear time: a scan position
// over the buffer, which is cut once per read.
struct Model {
    std::string buffer;
    std::deque<std::string> queue;
    std::uint32_t count = 0;

    MODEL_CODE void receive(const char* bytes, std::size_t n) {
        buffer.append(bytes, n);
        std::size_t pos = 0;
        // A failed candidate's line end is the line end of every "##" inside
        // it; and where a search found no line end, none is after it either.
        std::size_t known_end = std::string::npos;
        std::size_t no_end_from = std::string::npos;
        for (;;) {
            const std::size_t s = buffer.find("##", pos);
            if (s == std::string::npos) {
                const bool hash = buffer.size() > pos && buffer.back() == '#';
                buffer.erase(0, hash ? buffer.size() - 1 : buffer.size());
                return;
            }
            std::size_t e = known_end;
            known_end = std::string::npos;
            if (e == std::string::npos && !(no_end_from != std::string::npos && s + 2 >= no_end_from)) {
                e = buffer.find("\r\n", s + 2);
                if (e == std::string::npos) no_end_from = s + 2;
            }
            if (e == std::string::npos) {
                const Unterminated u = give_up_unterminated(buffer, s);
                if (u.what == Unterminated::Wait) {
                    buffer.erase(0, s);
                    return;
                }
                pos = u.at;
                continue;
            }
            if (literal_check(buffer.data() + s, e + 2 - s)) {
                if (queue.size() >= 64) queue.pop_front();
                queue.push_back(buffer.substr(s, e + 2 - s));
                ++count;
                pos = e + 2;
                continue;
            }
            const std::size_t t = buffer.find("##", s + 1);
            if (t < e) {
                pos = t;
                known_end = e;
            } else {
                pos = e + 2;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    receiveinput::ReceiveInput input;
    if (!receiveinput::decode(data, size, input)) return 0;

    receiveinput::LinkUnderTest under(input.channel_type);
    HJ::HJ212_link& sys = under.sys;
    Model model;

    const std::string& stream = input.stream;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = input.next_read(stream.size() - at);
        vantrel::testsupport::LinkAccess::receive_bytes(sys, stream.data() + at, n);
        model.receive(stream.data() + at, n);
        at += n;

        if (vantrel::testsupport::LinkAccess::recv_buffer(sys).size() > kMaxFrame)
            fail("receive buffer above its bound");
        if (vantrel::testsupport::LinkAccess::recv_buffer(sys) != model.buffer)
            fail("pending bytes differ from the model");
        if (vantrel::testsupport::LinkAccess::frame_count(sys) != model.count)
            fail("frame count differs from the model");
    }
    std::lock_guard<HJ::Mutex> lock(vantrel::testsupport::LinkAccess::mutex(sys));
    if (vantrel::testsupport::LinkAccess::recv_queue(sys).size() > 64) fail("queue above 64");
    if (vantrel::testsupport::LinkAccess::recv_queue(sys) != model.queue) fail("queue differs from the model");
    for (const auto& f : vantrel::testsupport::LinkAccess::recv_queue(sys))
        if (!HJ::check_frame(f.data(), f.size()) || !literal_check(f.data(), f.size()))
            fail("queued frame fails the check");
    return 0;
}
