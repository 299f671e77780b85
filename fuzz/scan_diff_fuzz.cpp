// The driver's frame scanner against the platform simulator's cutter and
// checker, written apart on purpose (the platform plays a third-party
// platform): the same bytes in the same reads go to both, and every read
// must give the same accepted frames, the same wholly rejected candidates
// and the same bytes left pending. Each accepted frame is held against the
// receive rules as written: cut at "##" and the first "\r\n" after it,
// length field + 12 is the size, no NUL, the CRC in either case, at most
// 10011 bytes. A disagreement names the side that breaks the rules.
//
// Input: see ReceiveInput.h (its channel type is not used here).
#include <strings.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/ReceiveInput.h"
#include "hj212/frame/FrameScanner.h"
#include "tests/support/FrameMaker.h"
#include "tools/common/FrameVerdict.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace {

using receiveinput::kMaxFrame;

[[noreturn]] void fail(const char* what, const std::string& bytes = std::string()) {
    std::fprintf(stderr, "scan_diff_fuzz: %s (%zu bytes)\n", what, bytes.size());
    std::abort();
}

// The receive rules, literally.
MODEL_CODE bool by_the_rules(const std::string& f) {
    if (f.size() <= 12 || f.size() > kMaxFrame) return false;
    if (f.compare(0, 2, "##") != 0 || f.find("\r\n") != f.size() - 2) return false;
    if (f.find('\0') != std::string::npos) return false;
    const long m = std::strtol(f.substr(2, 4).c_str(), nullptr, 10);
    if (m < 0 || static_cast<std::size_t>(m) + 12 != f.size()) return false;
    const std::string crc = vantrel::testsupport::reference_crc_text(f.substr(6, static_cast<std::size_t>(m)));
    return strncasecmp(crc.c_str(), f.c_str() + 6 + m, 4) == 0;
}

struct Found final : HJ::FrameSink {
    std::vector<std::string> frames;
    std::vector<std::string> rejected;  // candidates given up whole
    void on_frame(const char* frame, std::size_t len) override { frames.emplace_back(frame, len); }
    void on_rejected(const char* candidate, std::size_t len, std::size_t skipped) override {
        if (skipped == len) rejected.emplace_back(candidate, len);
    }
};

MODEL_CODE void compare(const std::vector<std::string>& driver, const std::vector<std::string>& platform,
                        const char* what, bool accepted) {
    const std::size_t n = driver.size() < platform.size() ? driver.size() : platform.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (driver[i] == platform[i]) continue;
        if (!accepted) fail(what, driver[i]);
        if (!by_the_rules(driver[i])) fail("the driver accepted a frame the rules reject", driver[i]);
        if (!by_the_rules(platform[i])) fail("the platform accepted a frame the rules reject", platform[i]);
        fail(what, driver[i]);
    }
    if (driver.size() == platform.size()) return;
    if (!accepted) fail(what);
    const bool driver_more = driver.size() > platform.size();
    const std::string& extra = driver_more ? driver[n] : platform[n];
    if (!by_the_rules(extra))
        fail(driver_more ? "the driver accepted a frame the rules reject"
                         : "the platform accepted a frame the rules reject",
             extra);
    fail(driver_more ? "the platform missed a frame the driver took" : "the driver missed a frame the platform took",
         extra);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    receiveinput::ReceiveInput input;
    if (!receiveinput::decode(data, size, input)) return 0;

    Found found;
    HJ::FrameScanner scanner(found);
    vantrel::platform::FrameCutter cutter;
    std::vector<vantrel::platform::Piece> pieces;
    std::vector<std::string> platform_frames, platform_rejected;

    const std::string& stream = input.stream;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = input.next_read(stream.size() - at);
        found.frames.clear();
        found.rejected.clear();
        pieces.clear();
        platform_frames.clear();
        platform_rejected.clear();
        scanner.feed(stream.data() + at, n);
        cutter.feed(stream.data() + at, n, pieces);
        at += n;

        for (const vantrel::platform::Piece& piece : pieces) {
            if (piece.kind != vantrel::platform::Piece::Kind::Candidate) continue;
            if (vantrel::common::check_candidate(piece.bytes).verdict == vantrel::common::Verdict::Ok)
                platform_frames.push_back(piece.bytes);
            else platform_rejected.push_back(piece.bytes);
        }
        compare(found.frames, platform_frames, "the accepted frames differ", true);
        for (const std::string& f : found.frames)
            if (!by_the_rules(f)) fail("both accepted a frame the rules reject", f);
        compare(found.rejected, platform_rejected, "the rejected candidates differ", false);
        if (scanner.pending().size() != cutter.pending()) fail("the pending bytes differ");
        if (scanner.pending().size() > kMaxFrame) fail("more than the largest frame pending");
    }
    const HJ::ScanCounters& c = scanner.counters();
    if (c.fed != stream.size()) fail("the scanner lost count of the bytes fed");
    if (c.too_short + c.bad_length + c.nul_byte + c.bad_crc != c.rejected) fail("a rejection without one reason");
    if (c.stray_header > c.rejected) fail("more stray headers than rejections");
    return 0;
}
