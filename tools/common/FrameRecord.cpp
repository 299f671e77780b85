/*
 * Builds the one record of a received frame: describe() gives the decoded segment, from which the
 * header values, the Flag's version and the CP items are read out once into plain members. The
 * bytes are cut a second time, undecoded, only for the encodings where the shown text is not the
 * bytes themselves. Two helpers convert between time text and milliseconds, both in the local time
 * zone of the process.
 */
#include "tools/common/FrameRecord.h"

#include <ctime>

#include "tools/common/FrameLayout.h"
#include "tools/common/ItemKey.h"
#include "tools/common/NumberText.h"

namespace vantrel::common {

namespace {

// The last value of a name, as an object made of the items keeps it.
const std::string* last_item(const Items& items, const char* key) {
    const std::string* found = nullptr;
    for (const auto& item : items)
        if (item.first == key) found = &item.second;
    return found;
}

std::string last_value(const Items& items, const char* key) {
    const std::string* found = last_item(items, key);
    return found ? *found : std::string();
}

}  // namespace

const char* encryption_name(Encryption e) {
    switch (e) {
    case Encryption::Plain:
        return "plain";
    case Encryption::Decrypted:
        return "decrypted";
    case Encryption::Unknown:
        return "unknown";
    }
    return "unknown";
}

FrameRecord make_frame_record(std::string bytes, const FrameCheck& check, const CodeTable& codes, TimePoint received) {
    FrameRecord r;
    // bytes must not be read after this move; all that follows works on r.bytes.
    r.bytes = std::move(bytes);
    r.received = received;
    r.description = describe(r.bytes, check, codes);
    const FrameDescription& d = r.description;
    // UTF-8 and ASCII text are the bytes themselves.
    if (d.segment_known && (d.encoding == Encoding::Gb18030 || d.encoding == Encoding::Invalid))
        r.wire = decode_segment(r.bytes.substr(6, r.bytes.size() - kFrameOverhead));
    const DecodedSegment& s = d.segment;
    r.qn = last_value(s.fields, "QN");
    r.st = last_value(s.fields, "ST");
    r.cn = last_value(s.fields, "CN");
    r.pw = last_value(s.fields, "PW");
    r.mn = last_value(s.fields, "MN");
    r.flag_text = last_value(s.fields, "Flag");
    r.flag = short_integer(last_item(s.fields, "Flag"));
    r.pnum = short_integer(last_item(s.fields, "PNUM"));
    // Flag 5 gives version 1, Flag 9 gives 2; a negative number leaves version unset.
    r.pno = short_integer(last_item(s.fields, "PNO"));
    // Flag = V5..V0 D A: the version sits above the packet and answer bits.
    if (r.flag && *r.flag >= 0) r.version = static_cast<int>(*r.flag >> 2);
    r.items.reserve(s.cp.size());
    for (const auto& item : s.cp) {
        RecordItem i;
        i.key = item.first;
        ItemKey k = split_item_key(item.first);
        i.code = std::move(k.code);
        i.field = std::move(k.field);
        i.has_field = k.has_field;
        i.value = item.second;
        i.number = decimal_number(i.value);
        i.unit = codes.unit_of(i.key);
        // The first DataTime that is not empty wins, unlike the header values above, where the
        // last one counts.
        if (i.key == "DataTime" && r.data_time.empty()) r.data_time = i.value;
        r.items.push_back(std::move(i));
    }
    r.data_time_ms = data_time_ms(r.data_time);
    return r;
}

FrameRecord make_frame_record(std::string bytes, const CodeTable& codes, TimePoint received) {
    // Checked in a statement of its own: the next call moves bytes away, and function arguments
    // have no fixed order of evaluation.
    const FrameCheck check = check_candidate(bytes);
    return make_frame_record(std::move(bytes), check, codes, received);
}

void add_frame_json(const FrameRecord& record, const CodeTable& codes, Event& event) {
    add_frame_json(record.bytes, record.description, codes, event);
}

std::string local_time_text(std::int64_t ms, TimeLayout layout) {
    // Whole seconds only: 1999 ms gives 1, as the division drops the rest.
    const std::time_t s = static_cast<std::time_t>(ms / 1000);
    std::tm t{};
    // Fills a tm of our own, so threads do not share the static buffer that localtime uses.
    localtime_r(&s, &t);
    char text[64];
    std::size_t n = 0;
    switch (layout) {
    case TimeLayout::DataTime:
        n = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &t);
        break;
    case TimeLayout::Minutes:
        n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &t);
        break;
    case TimeLayout::Seconds:
        n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
        break;
    }
    return std::string(text, n);
}

std::optional<std::int64_t> data_time_ms(const std::string& t) {
    double seconds = 0;
    if (t.size() != 14 || !parse_local_time(t, seconds)) return std::nullopt;
    // The cast comes before the multiplication, so a fraction of a second is dropped and the
    // result is a multiple of 1000.
    return static_cast<std::int64_t>(seconds) * 1000;
}

}  // namespace vantrel::common
