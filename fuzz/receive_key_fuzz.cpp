// The keyed receive path against the plain one: the same reads go to a
// frame scanner without a key, one with an SM4 key, and a link object given
// the same key. The keyed scan may add frames (decrypted ones, plain
// segments that hold a CR LF) but must never lose one the plain scan
// accepts, nor reorder them; every frame it hands out is a valid frame;
// both keep at most the largest frame pending and account for every byte
// (fed == frame bytes + skipped + pending); the link, which runs the keyed
// scan on its receive path, counts and queues exactly its frames. At the end
// a run of filler settles every candidate still waiting, so the two scans
// are compared whole.
//
// Input: byte 0 holds flags (bit 0: repair the length field and CRC of every
// candidate, as ReceiveInput.h does; bit 1: then encrypt the CP content of
// every candidate the repair made valid, so that inputs reach the
// decryption; bits 2-3: the key), bytes 1-2 seed the sizes of the reads, the
// rest is the byte stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/ReceiveInput.h"
#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Frame.h"
#include "hj212/frame/FrameScanner.h"
#include "tests/support/LinkTestAccess.h"

namespace {

using HJ::FrameScanner;
using vantrel::testsupport::LinkAccess;

[[noreturn]] void fail(const char* what, const std::string& bytes = std::string()) {
    std::fprintf(stderr, "receive_key_fuzz: %s (%zu bytes)\n", what, bytes.size());
    std::abort();
}

// The keys an input picks from: the key of sixteen "0" (the corpus's
// encrypted frames use it) twice as often, another text key, a hex key.
const char* const kKeys[] = {"0000000000000000", "0000000000000000", "Ab3dEf7hIj1kLm9n",
                             "0123456789ABCDEFFEDCBA9876543210"};

struct Collected final : HJ::FrameSink {
    std::vector<std::string> frames;
    std::uint64_t frame_bytes = 0;
    void on_frame(const char* frame, std::size_t len) override {
        frames.emplace_back(frame, len);
        frame_bytes += len;
    }
};

// The keyed check as the link makes it, with the key for the whole run.
struct FixedKey final : HJ::FrameDecrypter {
    explicit FixedKey(const unsigned char* key) : cipher(key) {}
    bool active() override { return true; }
    bool decrypt(const char* candidate, std::size_t len, std::string& plain) override {
        return HJ::decrypt_frame(cipher, candidate, len, plain);
    }
    HJ::Sm4 cipher;
};

// Encrypts the CP content of every candidate ("##" to its first "\r\n")
// that is a valid frame, the first of overlapping ones: what a sender with
// the key makes of the frames. Lengths stay, so positions do too.
MODEL_CODE void encrypt_valid(const HJ::Sm4& cipher, std::string& s) {
    std::size_t at = s.find("##");
    while (at != std::string::npos) {
        const std::size_t e = s.find("\r\n", at + 2);
        if (e == std::string::npos) return;
        const std::size_t len = e + 2 - at;
        if (!HJ::check_frame(s.data() + at, len)) {
            at = s.find("##", at + 1);
            continue;
        }
        std::string segment = s.substr(at + 6, len - HJ::kFrameOverhead);
        if (HJ::encrypt_cp_content(cipher, segment)) s.replace(at + 6, segment.size(), segment);
        at = s.find("##", e + 2);
    }
}

MODEL_CODE void check_scan(const FrameScanner& scanner, const Collected& found, std::uint64_t fed) {
    const HJ::ScanCounters& c = scanner.counters();
    if (scanner.pending().size() > FrameScanner::kMaxFrameSize) fail("more than the largest frame pending");
    if (c.fed != fed) fail("the scanner lost count of the bytes fed");
    if (c.fed != found.frame_bytes + c.skipped + scanner.pending().size()) fail("the bytes fed do not add up");
    if (c.frames != found.frames.size()) fail("the frame count is not the frames handed out");
    if (c.decrypted > c.frames) fail("more frames decrypted than found");
    if (c.too_short + c.bad_length + c.nul_byte + c.bad_crc != c.rejected) fail("a rejection without one reason");
    if (c.stray_header > c.rejected) fail("more stray headers than rejections");
}

// The plain frames, in their order, among the keyed ones.
MODEL_CODE void check_kept(const std::vector<std::string>& plain, const std::vector<std::string>& keyed) {
    std::size_t k = 0;
    for (const std::string& f : plain) {
        while (k < keyed.size() && keyed[k] != f) ++k;
        if (k == keyed.size()) fail("the keyed scan lost or reordered a frame the plain scan accepted", f);
        ++k;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    receiveinput::ReceiveInput input;
    if (!receiveinput::decode(data, size, input)) return 0;
    unsigned char key[HJ::Sm4::kKeySize];
    if (!HJ::parse_sm4_key(kKeys[(data[0] >> 2) & 3u], key)) fail("a fixed key does not parse");
    FixedKey keyed_check(key);
    if (data[0] & 2u) encrypt_valid(keyed_check.cipher, input.stream);

    Collected plain_found;
    Collected keyed_found;
    FrameScanner plain(plain_found);
    FrameScanner keyed(keyed_found);
    keyed.set_decrypter(&keyed_check);
    receiveinput::LinkUnderTest under(DT_INT);
    under.sys.set_receive_key(key);

    // The stream in reads, then filler longer than the largest frame with
    // no "#" or line end in it: whatever was waiting is decided.
    std::string stream = input.stream;
    const std::size_t filler_at = stream.size();
    stream.append(FrameScanner::kMaxFrameSize + 2, 'x');
    std::uint64_t fed = 0;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = at < filler_at ? input.next_read(filler_at - at) : stream.size() - at;
        plain.feed(stream.data() + at, n);
        keyed.feed(stream.data() + at, n);
        LinkAccess::receive_bytes(under.sys, stream.data() + at, n);
        at += n;
        fed += n;

        check_scan(plain, plain_found, fed);
        check_scan(keyed, keyed_found, fed);
        if (plain.counters().decrypted != 0) fail("the plain scan decrypted a frame");
        if (LinkAccess::recv_buffer(under.sys) != keyed.pending()) fail("the link's pending bytes are not the scan's");
        if (LinkAccess::frame_count(under.sys) != keyed_found.frames.size())
            fail("the link did not count the keyed frames");
    }
    if (!plain.pending().empty() || !keyed.pending().empty()) fail("bytes left pending behind the filler");

    for (const std::string& f : keyed_found.frames)
        if (!HJ::check_frame(f.data(), f.size())) fail("the keyed scan handed out an invalid frame", f);
    for (const std::string& f : plain_found.frames)
        if (!HJ::check_frame(f.data(), f.size())) fail("the plain scan handed out an invalid frame", f);
    check_kept(plain_found.frames, keyed_found.frames);

    std::lock_guard<HJ::Mutex> lock(LinkAccess::mutex(under.sys));
    const std::deque<std::string>& queue = LinkAccess::recv_queue(under.sys);
    const std::size_t first = keyed_found.frames.size() - queue.size();
    if (queue.size() != (keyed_found.frames.size() < 64 ? keyed_found.frames.size() : 64))
        fail("the link's queue is not the newest 64 frames");
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (queue[i] != keyed_found.frames[first + i])
            fail("the link queued other frames than the scan found", queue[i]);
    return 0;
}
