// The receive path alone, on the inputs of receive_fuzz, with checks that
// cost next to nothing: receive_fuzz compares every read with a model, this
// one makes several times as many runs in the same hour and so goes deeper
// into the scan. Whatever it finds, receive_fuzz's model explains.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/ReceiveInput.h"
#include "hj212/frame/Frame.h"
#include "tests/support/LinkTestAccess.h"

namespace {

using receiveinput::kMaxFrame;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "receive_scan_fuzz: %s\n", what);
    std::abort();
}

// The shape every counted frame has, whatever its CRC.
MODEL_CODE bool well_formed(const std::string& f) {
    if (f.size() <= 12 || f.size() > kMaxFrame) return false;
    if (f.compare(0, 2, "##") != 0 || f.compare(f.size() - 2, 2, "\r\n") != 0) return false;
    if (f.find("\r\n") != f.size() - 2 || f.find('\0') != std::string::npos) return false;
    const long m = std::strtol(f.substr(2, 4).c_str(), nullptr, 10);
    return m >= 0 && static_cast<std::size_t>(m) + 12 == f.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    receiveinput::ReceiveInput input;
    if (!receiveinput::decode(data, size, input)) return 0;

    receiveinput::LinkUnderTest under(input.channel_type);
    HJ::HJ212_link& sys = under.sys;

    const std::string& stream = input.stream;
    std::uint32_t counted = 0;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = input.next_read(stream.size() - at);
        const std::size_t before = vantrel::testsupport::LinkAccess::recv_buffer(sys).size();
        vantrel::testsupport::LinkAccess::receive_bytes(sys, stream.data() + at, n);
        at += n;

        if (vantrel::testsupport::LinkAccess::recv_buffer(sys).size() > kMaxFrame)
            fail("receive buffer above its bound");
        if (vantrel::testsupport::LinkAccess::recv_buffer(sys).size() > before + n)
            fail("more bytes pending than received");
        if (vantrel::testsupport::LinkAccess::frame_count(sys) < counted) fail("frame count went back");
        // Every frame takes at least 13 of the bytes pending and received.
        if (vantrel::testsupport::LinkAccess::frame_count(sys) - counted > (before + n) / 13)
            fail("more frames than bytes");
        counted = vantrel::testsupport::LinkAccess::frame_count(sys);
    }
    if (input.channel_type == DT_INT && counted > 0 && under.db.GetChannel(0).i != static_cast<int>(counted))
        fail("channel 0 is not the frame count");
    std::lock_guard<HJ::Mutex> lock(vantrel::testsupport::LinkAccess::mutex(sys));
    if (vantrel::testsupport::LinkAccess::recv_queue(sys).size() != (counted < 64 ? counted : 64))
        fail("queue is not the newest 64 frames");
    for (const auto& f : vantrel::testsupport::LinkAccess::recv_queue(sys))
        if (!well_formed(f) || !HJ::check_frame(f.data(), f.size())) fail("queued frame is no frame");
    return 0;
}
