// The platform's side of the dialogue with one station: requests sent one
// after another and followed by QN through the request answer (9011), the
// data frames and the execution result (9012), with time-out and resends;
// the answers a platform gives (9014 to uploads, 9013 to notifications, a
// time setting to a time-calibration request); and multi-packet messages
// put back together. No I/O: the caller passes frames and time in and sends
// the segments that come out.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/SegmentDecoder.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/QnClock.h"
#include "tools/platform/dialogue/Reassembly.h"
#include "tools/platform/dialogue/RequestCatalog.h"

namespace vantrel::platform {

struct DialogueSettings {
    std::chrono::milliseconds timeout{5000};  // for each answer the station owes
    int retries = 3;                          // resends of an unanswered request
    std::chrono::milliseconds gap{500};       // between the end of one exchange and the next request
    bool answer = false;                      // answer uploads, notifications and time requests
    int drop_acks = 0;                        // data replies (9014) left out on purpose, first ones first
    StationIdentity identity;                 // PW, MN and ST to use until the station shows its own
    bool pw_fixed = false;                    // the identity's PW/MN were given: never learn them
    bool mn_fixed = false;
};

class Dialogue {
public:
    using Clock = std::chrono::steady_clock;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::size_t kMaxQueued = 1000;

    struct Output {
        std::vector<std::string> segments;  // to send, in order
        std::vector<common::Event> events;
        // Indexes into segments of data replies (9014): with a store they
        // are sent only once the upload they answer is stored.
        std::vector<std::size_t> after_store;
    };

    Dialogue(
        int station, DialogueSettings settings, Clock::time_point now,
        WallClock wall = [] { return std::chrono::system_clock::now(); });

    // Queues a request line (RequestCatalog.h); a line that cannot be a
    // request gives an error event.
    void request(const std::string& line, Clock::time_point now, Output& out);
    // A valid frame's data segment from the station.
    void on_frame(const common::DecodedSegment& segment, Clock::time_point now, Output& out);
    // A valid frame from the station as it was recorded: its items as the
    // bytes carry them, since replies echo them.
    void on_frame(const common::FrameRecord& frame, Clock::time_point now, Output& out) {
        on_frame(frame.wire_segment(), now, out);
    }
    // Time-outs, resends and the next request.
    void tick(Clock::time_point now, Output& out);
    // When tick has something to do; max() when nothing waits.
    Clock::time_point next_wake() const;

private:
    struct Exchange {
        Request request;
        std::string qn;
        std::string segment;
        int attempts = 0;
        Clock::time_point first_sent;
        Clock::time_point deadline;
        int qn_rtn = -1;
        int data_frames = 0;
        common::Event data = common::Event::array();
        bool notification = false;  // answered by one 9013 (or 9011 and 9012)
    };

    void learn(const common::DecodedSegment& segment);
    void answer(const common::DecodedSegment& segment, Output& out);
    void track(const common::DecodedSegment& segment, Clock::time_point now, Output& out);
    bool packet_of_active(const common::DecodedSegment& segment) const;
    void count_data(const common::DecodedSegment& segment, Clock::time_point now);
    void start_next(Clock::time_point now, Output& out);
    void send_attempt(Clock::time_point now, Output& out);
    void end(const char* outcome, Clock::time_point now, Output& out, int exe_rtn = -1, const char* step = nullptr);
    void report_messages(std::vector<Message>& done, Output& out);
    common::Event error(const std::string& message) const;

    const int _station;
    DialogueSettings _settings;
    WallClock _wall;
    Clock::time_point _created;
    QnClock _qns;
    std::deque<std::string> _queue;
    std::optional<Exchange> _active;
    Clock::time_point _next_start;
    Reassembly _reassembly;
    int _acks_dropped = 0;
};

}  // namespace vantrel::platform
