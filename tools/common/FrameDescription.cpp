/*
 * Takes a candidate frame through two stages. describe() decodes the segment, cuts it into items
 * and gathers warnings, once the framing check has shown where the segment lies; add_frame_json()
 * then writes the result as event members, with names and units from the code table. frame_text()
 * works from that JSON alone, so the member names tie the two functions together: one renamed in
 * the writer would drop out of the text without an error.
 */
#include "tools/common/FrameDescription.h"

#include "tools/common/Escape.h"
#include "tools/common/EventText.h"
#include "tools/common/FieldWarnings.h"
#include "tools/common/FrameLayout.h"

namespace vantrel::common {

namespace {

using Json = nlohmann::ordered_json;

// Escapes what would break a readable line; UTF-8 text stays as it is. The
// backslash stays too: the items of an undecodable segment are escaped
// already.
std::string shown(const std::string& utf8) {
    std::string out;
    for (const char ch : utf8) {
        // char may be signed; without the cast a UTF-8 byte such as 0xE6 would compare as negative
        // and be escaped like a control character.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) out += ch;
        else out += escape_bytes(std::string(1, ch));
    }
    return out;
}

// Key a, value 5, unit mg/L, name N and name_en E give "a = 5 mg/L  N (E)". English names are
// shown only behind a name from the first list.
std::string item_line(const Json& item) {
    std::string line = shown(event_text(item, "key")) + " = " + shown(event_text(item, "value"));
    if (item.contains("unit")) line += " " + event_text(item, "unit");
    std::string zh, en;
    for (const char* k : {"name", "suffix_name", "flag_name"})
        if (item.contains(k)) zh += (zh.empty() ? "" : " ") + event_text(item, k);
    for (const char* k : {"name_en", "suffix_name_en", "flag_name_en"})
        if (item.contains(std::string(k))) en += (en.empty() ? "" : ", ") + event_text(item, k);
    if (!zh.empty()) line += "  " + zh + (en.empty() ? "" : " (" + en + ")");
    return line;
}

}  // namespace

void add_code_name(const DecodedSegment& segment, const char* key, Kind kind, const CodeTable& codes,
                   const char* member, Json& event) {
    const std::string* value = find_item(segment.fields, key);
    const CodeEntry* entry = value ? codes.find(kind, *value) : nullptr;
    // An absent field or an unknown code leaves the event without the member, and frame_text then
    // prints the code with no name.
    if (!entry) return;
    // A command code names a request and its upload apart; data carry
    // their DataTime.
    const bool upload = !entry->upload_name_zh.empty() && find_item(segment.cp, "DataTime");
    event[member] = upload ? entry->upload_name_zh : entry->name_zh;
    if (!entry->name_en.empty()) event[std::string(member) + "_en"] = entry->name_en;
}

Json item_json(const std::string& key, const std::string& value, const CodeTable& codes) {
    Json item{{"key", key}, {"value", value}};
    const ItemName name = codes.describe(key);
    if (name.code_entry) {
        item["name"] = name.code_entry->name_zh;
        if (!name.code_entry->name_en.empty()) item["name_en"] = name.code_entry->name_en;
        if (name.code_entry->addition) item["addition"] = true;
    }
    if (name.suffix_entry) {
        item["suffix_name"] = name.suffix_entry->name_zh;
        if (!name.suffix_entry->name_en.empty()) item["suffix_name_en"] = name.suffix_entry->name_en;
        // Here the value is itself a code, so the table is asked a second time, now for the
        // meaning of the value.
        if (name.suffix_entry->type == "flag") {
            if (const CodeEntry* flag = codes.find(Kind::Flag, value)) {
                item["flag_name"] = flag->name_zh;
                item["flag_name_en"] = flag->name_en;
            }
        }
    }
    // The unit of this field: Cou in the discharge unit, flags and states in none.
    const std::string unit = codes.unit_of(name);
    if (!unit.empty()) item["unit"] = unit;
    return item;
}

FrameDescription describe(const std::string& candidate, const CodeTable& codes) {
    return describe(candidate, check_candidate(candidate), codes);
}

FrameDescription describe(const std::string& candidate, const FrameCheck& check, const CodeTable& codes) {
    FrameDescription d;
    d.check = check;
    // A wrong CRC still leaves a fitting length field, so the bounds hold; a NulByte frame is not
    // decoded although its length fits too.
    d.segment_known = d.check.verdict == Verdict::Ok || d.check.verdict == Verdict::BadCrc;
    if (!d.segment_known) return d;
    // 6 skips "##" and the four length digits; the CRC and "\r\n" make up the rest of the 12. Both
    // verdicts let through need more than 12 bytes, so the subtraction cannot wrap. A check passed
    // in must therefore belong to this very candidate.
    const std::string bytes = candidate.substr(6, candidate.size() - kFrameOverhead);
    const Decoded text = decode(bytes);
    d.encoding = text.encoding;
    if (text.encoding == Encoding::Invalid) {
        // Cut the bytes themselves (GB18030 never puts a separator byte
        // inside a character), then show every piece escaped.
        d.segment = decode_segment(bytes);
        for (Items* items : {&d.segment.fields, &d.segment.cp})
            for (auto& item : *items) {
                item.first = escape_bytes(item.first);
                item.second = escape_bytes(item.second);
            }
        // check_fields finds a bare item by comparing its key with this list, so both must be
        // escaped alike.
        for (std::string& key : d.segment.bare) key = escape_bytes(key);
    } else {
        d.segment = decode_segment(text.utf8);
    }
    d.warnings = check_fields(d.segment, codes);
    if (text.encoding == Encoding::Invalid)
        d.warnings.push_back("data segment is neither valid GB18030 nor UTF-8; shown escaped");
    return d;
}

void add_frame_json(const std::string& candidate, const FrameDescription& d, const CodeTable& codes, Json& e) {
    e["verdict"] = verdict_name(d.check.verdict);
    if (!d.check.reason.empty()) e["reason"] = d.check.reason;
    e["length"] = candidate.size();
    e["raw"] = escape_bytes(candidate);
    // crc_expected is filled only after the length field has proved right; before that the place
    // of the CRC field is not known.
    if (!d.check.crc_expected.empty()) {
        e["crc"] = escape_bytes(d.check.crc);
        e["crc_expected"] = d.check.crc_expected;
        e["crc_case"] = d.check.lower_case_crc ? "lower" : "upper";
    }
    // Decoded whenever the segment's bounds are known, so a frame with a bad
    // CRC still shows what it claims to carry.
    if (!d.segment_known) return;
    e["encoding"] = encoding_name(d.encoding);
    // An object holds a name once, so a repeated name keeps its last value here; the items array
    // below carries each CP item, repeats included.
    e["fields"] = items_object(d.segment.fields);
    if (d.segment.has_cp) e["cp"] = items_object(d.segment.cp);
    // Present only when there is a CP without its closing &&.
    if (d.segment.has_cp && !d.segment.cp_terminated) e["cp_terminated"] = false;
    add_code_name(d.segment, "ST", Kind::St, codes, "st_name", e);
    add_code_name(d.segment, "CN", Kind::Cn, codes, "cn_name", e);
    Json items = Json::array();
    for (const auto& item : d.segment.cp) items.push_back(item_json(item.first, item.second, codes));
    e["items"] = std::move(items);
    e["warnings"] = d.warnings;
}

std::string frame_text(const Json& e) {
    std::string line = event_text(e, "verdict") + ", " + event_text(e, "length") + " bytes";
    if (e.contains("reason")) line += " (" + event_text(e, "reason") + ")";
    if (e.contains("fields")) {
        std::string fields;
        for (auto it = e["fields"].begin(); it != e["fields"].end(); ++it) {
            if (!fields.empty()) fields += ' ';
            // get<std::string> throws on any other type; items_object has stored nothing but
            // strings here.
            fields += shown(it.key()) + "=" + shown(it.value().get<std::string>());
            if (it.key() == "ST" && e.contains("st_name")) fields += " (" + event_text(e, "st_name") + ")";
            if (it.key() == "CN" && e.contains("cn_name")) fields += " (" + event_text(e, "cn_name") + ")";
        }
        line += ": " + fields;
    }
    if (e.contains("items") && !e["items"].empty()) {
        line += "\n        CP:";
        for (const auto& item : e["items"]) line += "\n          " + item_line(item);
    }
    if (e.contains("warnings"))
        for (const auto& w : e["warnings"]) line += "\n        warning: " + shown(w.get<std::string>());
    // Any verdict but ok adds the escaped bytes, since the lines above may then show little or
    // nothing of the segment.
    if (event_text(e, "verdict") != "ok") line += "\n        raw: " + event_text(e, "raw");
    return line;
}

}  // namespace vantrel::common
