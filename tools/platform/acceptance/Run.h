// What an acceptance run saw: every frame both ways with its time and the
// step it came in, the requests it made and the moments its steps began and
// ended. The items are judged from this record alone.
#pragma once

#include <string>
#include <vector>

#include "tools/common/FrameRecord.h"
#include "tools/common/SegmentDecoder.h"

namespace vantrel::platform::acceptance {

struct Frame {
    double t = 0;     // seconds since the run began (steady clock)
    double wall = 0;  // the platform's clock then, seconds since the epoch
    bool from_station = true;
    std::string bytes;    // as on the wire
    bool valid = true;    // length, CRC and line end as they should be
    std::string problem;  // why not, for a frame that is not valid
    common::DecodedSegment seg;
    std::string step;
    common::FrameRecordPtr record;  // of a frame the station sent, as recorded when it came

    const std::string* field(const std::string& key) const { return common::find_item(seg.fields, key); }
    const std::string* cp(const std::string& key) const { return common::find_item(seg.cp, key); }
    std::string text(const std::string& key) const {
        const std::string* v = field(key);
        return v ? *v : std::string();
    }
    // The data segment, for a frame that has one.
    std::string segment() const;
};

// A request the run sent, and why.
struct Sent {
    // request, current, interval, readback, notify, start, pw, mn, range, range-readback, time, history-*,
    // resend, split, garbage, badcrc
    std::string purpose;
    std::string line;
    std::string cn;
    std::string qn;
    std::string data_cn;  // the data CN it must answer with, if any
    double t = 0;
    std::string expect;  // of a read-back: the value it must read
};

// Uploads of one kind stopped by a notification (2012, 2022) and started
// again by the request of that kind (2011, 2021).
struct Pause {
    std::string cn;       // of the uploads
    double running = -1;  // when they were seen going before the stop
    double stopped = -1;  // the station's 9013 to the notification
    double restarted = -1, until = -1;
};

struct Run {
    bool connected = false;
    double ended = 0;
    std::vector<Frame> frames;
    std::vector<Sent> sent;
    std::vector<std::string> notes;  // what the run did, step by step
    // Uploads watched with every upload answered, for the schedule.
    double observe_from = -1, observe_to = -1;
    // The resend items: an upload left without its 9014, and one answered
    // after its first resend.
    std::string withheld_qn;
    double withheld_until = -1;
    std::string stopped_qn;
    double stop_acked = -1, stop_until = -1;
    // The time setting: at t, the station's clock set to `set_to` (epoch s).
    double time_set = -1, time_until = -1;
    double set_to = 0;
    std::vector<Pause> pauses;
    // The link closed by the platform, the platform listening again after
    // the outage, and the station connected again.
    double closed = -1, reopened = -1, reconnected = -1;
    double reconnected_wall = 0;  // the platform's clock then
    bool reconnect_tried = false;

    const Sent* find_sent(const std::string& purpose) const;
    std::vector<const Sent*> all_sent(const std::string& purpose) const;
    // Station frames carrying a QN (and CN, when given).
    std::vector<const Frame*> answers(const std::string& qn, const std::string& cn = std::string()) const;
};

std::string local_time_text(double seconds);  // yyyyMMddHHmmss

}  // namespace vantrel::platform::acceptance
