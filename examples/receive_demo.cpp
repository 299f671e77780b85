// Feeds a stream of public HJ 212 frames, some of them broken, through a
// scripted link into a running receive thread, then prints what was queued
// and the frame count on channel 0.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "hj212/link/Hj212Link.h"
#include "hostbridge/TavoData.h"
#include "standin/rtdb/InMemoryRtdb.h"
#include "standin/scriptedlink/ScriptedLink.h"

namespace {

// The four digits after "##" are the data length, and the four characters before the line end are
// the CRC. The value here is therefore 12.5, followed by the CRC 9741.
const std::string kRealtime =
    "##0084QN=20260902083001000;ST=32;CN=2011;PW=123456;MN=ST0001;Flag=4;PNO=1&&w01001-Rtd=12.59741\r\n";
const std::string kMinute =
    "##0076ST=32;CN=2011;PW=;MN=;CP=&&DataTime=20181225080000;011-Rtd=27.3,011-Flag=N&&7340\r\n";
const std::string kHeartbeat =
    "##0076ST=32;CN=8013;PW=;MN=;CP=&&DataTime=20181225080000;011-Rtd=27.3,011-Flag=N&&E041\r\n";

// Changes the last CRC character, which sits just before "\r\n": E041 becomes E040.
std::string with_bad_crc(std::string f) {
    f[f.size() - 3] = f[f.size() - 3] == '0' ? '1' : '0';
    return f;
}

// Index 5 is the last digit of the length field, so 0084 becomes 0085. A 9 goes down to 8 so that
// the field stays numeric.
std::string with_bad_length(std::string f) {
    f[5] = f[5] == '9' ? '8' : static_cast<char>(f[5] + 1);
    return f;
}

// Spells out line ends so that a frame prints on one line.
std::string printable(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

}  // namespace

int main() {
    // The database, link and host record are declared before sys, so they are destroyed after it
    // and its pointers to them stay valid.
    vantrel::standin::InMemoryRtdb db;
    db.AddChannel(0, DT_INT);
    vantrel::standin::ScriptedLink link;
    TAVO_DATA host;
    host.m_pRtdb = &db;
    host.m_pComm = &link;

    HJ::HJ212_link sys;
    // The host record is set before start, in the same order as in CDevCtrl::mfBuildDevData.
    sys.set_host_data(&host);
    sys.start();
    sys.release();

    struct Read {
        const char* what;
        std::string bytes;
    };
    // The order matters for the last two entries: they are the first 40 and the remaining 48 bytes
    // of one frame, which is complete only when they arrive back to back.
    const Read reads[] = {
        {"a valid real-time frame", kRealtime},
        {"garbage, then a valid frame", "\x01\x02noise\r\n" + kMinute},
        {"a frame with a bad CRC", with_bad_crc(kHeartbeat)},
        {"a frame with a bad length field", with_bad_length(kRealtime)},
        {"a stray \"##ab\" directly before a valid frame", "##ab" + kHeartbeat},
        {"the first half of a frame", kMinute.substr(0, 40)},
        {"its second half", kMinute.substr(40)},
    };
    for (const Read& r : reads) {
        std::printf("link hands out: %s (%zu bytes)\n", r.what, r.bytes.size());
        link.Push(r.bytes);
        link.PushPause();
    }
    link.WaitDrained(10000);
    // Wait (bounded) until the count on channel 0 stops changing.
    for (int i = 0, last = -1; i < 200; ++i) {
        // A count of 0 does not end the wait, as the first frame may still be in progress. The 200
        // rounds of 20 ms limit it to about 4 seconds.
        const int now = db.GetChannel(0).i;
        if (now == last && now > 0) break;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stopped before the queue is printed, so that the size and the list below describe the same
    // frames.
    sys.stop();

    // The size is read before the loop, which takes the frames out until take_frame returns a
    // negative number.
    std::printf("\nqueued frames: %zu\n", sys.queue_size());
    std::string f;
    while (sys.take_frame(f) >= 0) std::printf("  %s\n", printable(f).c_str());
    std::printf("channel 0 (valid frames received): %d\n", db.GetChannel(0).i);
    return 0;
}
