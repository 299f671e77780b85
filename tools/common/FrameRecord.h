// One received frame as every part of the platform uses it: made once where
// the frame is cut and checked, then handed on as it is (the dialogue, the
// store, the web view, the acceptance run) and turned into JSON only where
// it leaves the process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/CodeTable.h"
#include "tools/common/EventClock.h"
#include "tools/common/EventText.h"
#include "tools/common/FrameDescription.h"
#include "tools/common/FrameVerdict.h"

namespace vantrel::common {

// Whether the data segment came as it is shown: room for encrypted links,
// where the record holds the decrypted text or could not decrypt it.
enum class Encryption { Plain, Decrypted, Unknown };

const char* encryption_name(Encryption e);

// One CP item with its key taken apart and its value read once.
struct RecordItem {
    std::string key;  // as shown: escaped when the segment is not text
    std::string code, field;
    bool has_field = false;
    std::string value;
    std::optional<double> number;  // the value, when it is a finite decimal number as a whole
    std::string unit;              // the code table's unit of the key, or empty
};

struct FrameRecord {
    std::string bytes;             // from "##" through "\r\n", as received
    FrameDescription description;  // verdict and reason, segment, encoding, warnings
    Encryption encrypted = Encryption::Plain;

    // The header as the event's "fields" shows it (a name given twice: its
    // last value); empty when absent.
    std::string qn, st, cn, pw, mn, flag_text;
    std::optional<long> flag, pnum, pno;
    // The standard's version from the Flag's bits above D and A: 0 for
    // HJ 212-2005, 1 for 2017, 2 for 2025; none without a readable Flag.
    std::optional<int> version;

    std::vector<RecordItem> items;  // the CP items in order, DataTime included
    TimePoint received;
    std::string data_time;  // the first DataTime of CP as sent, or empty
    std::optional<std::int64_t> data_time_ms;

    Verdict verdict() const { return description.check.verdict; }
    bool ok() const { return verdict() == Verdict::Ok; }
    const std::string& reason() const { return description.check.reason; }
    // The items as text (GB18030 made UTF-8, undecodable bytes escaped):
    // what is shown and stored.
    const DecodedSegment& segment() const { return description.segment; }
    // The items as the bytes carry them: what a reply echoes and a check of
    // the wire judges. The same as segment() unless the text is GB18030 or
    // not text at all.
    const DecodedSegment& wire_segment() const { return wire ? *wire : description.segment; }

    std::optional<DecodedSegment> wire;  // only where it differs from segment()
};

using FrameRecordPtr = std::shared_ptr<const FrameRecord>;

// bytes: a candidate from "##" through the first "\r\n" after it; check:
// what check_candidate said of it (the cutter has it already).
FrameRecord make_frame_record(std::string bytes, const FrameCheck& check, const CodeTable& codes, TimePoint received);
FrameRecord make_frame_record(std::string bytes, const CodeTable& codes, TimePoint received);

// The members of a frame event after "event" and the tool's own ones, the
// same as add_frame_json gives.
void add_frame_json(const FrameRecord& record, const CodeTable& codes, Event& event);

// "YYYYMMDDhhmmss" as the local time it names, in ms since 1970; none for
// text that is not a real time (17 digits are a QN's, not a DataTime).
std::optional<std::int64_t> data_time_ms(const std::string& data_time);
// The other way: ms since 1970 as local time, as a DataTime
// ("20260101120000"), or for people ("2026-01-01 12:00", with ":00" seconds).
enum class TimeLayout { DataTime, Minutes, Seconds };
std::string local_time_text(std::int64_t ms, TimeLayout layout = TimeLayout::DataTime);

}  // namespace vantrel::common
