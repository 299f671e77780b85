/*
 * Turns what happens on a station's connection into JSON events and prints them as one JSON line
 * or as readable text. A piece cut from the stream goes through piece_event, which checks it,
 * decodes it if its bounds hold and stores the results under fixed keys. EventSink::emit then
 * writes the event, handing it to render_text in text mode. The two sides share nothing but those
 * key names, so a key renamed in a builder must be renamed in render_text too.
 */
#include "tools/platform/Events.h"

#include <algorithm>

#include "tools/common/Escape.h"
#include "tools/platform/FrameVerdict.h"
#include "tools/platform/SegmentDecoder.h"

namespace platform {

namespace {

// A key met twice keeps its first place but takes the later value, because the ordered object has
// one entry per key.
Event items_object(const Items& items) {
    Event o = Event::object();
    for (const auto& item : items) o[item.first] = item.second;
    return o;
}

// An absent key gives an empty text, so render_text can ask for keys an event may lack. Numbers
// and booleans come out as their JSON text.
std::string str(const Event& e, const char* key) {
    const auto it = e.find(key);
    if (it == e.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// Each value must be a JSON string, since get throws on another type. Keys and values are escaped
// so that a line break inside one cannot split the printed line.
std::string items_text(const Event& o) {
    std::string text;
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!text.empty()) text += ' ';
        text += textescape::EscapeBytes(it.key()) + "=" + textescape::EscapeBytes(it.value().get<std::string>());
    }
    return text;
}

}  // namespace

void EventSink::emit(const Event& event) {
    // The replace handler puts U+FFFD for invalid UTF-8, where the default handler would throw.
    if (_json) _out << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    else _out << render_text(event) << '\n';
    // Flushed per event, so a reader on a pipe sees it at once.
    _out.flush();
}

Event garbage_event(int station, const std::string& shown, std::size_t length, const std::string& reason) {
    Event e;
    e["event"] = "garbage";
    e["station"] = station;
    e["length"] = length;
    e["raw"] = textescape::EscapeBytes(shown.substr(0, kGarbageShown));
    // 600 garbage bytes shown whole are cut to 512, and 600 > 512 marks them truncated. 100 of 100
    // bytes leave the mark out.
    if (length > std::min(shown.size(), kGarbageShown)) e["truncated"] = true;
    e["reason"] = reason;
    return e;
}

Event piece_event(int station, const Piece& piece) {
    if (piece.kind == Piece::Kind::Garbage) return garbage_event(station, piece.bytes, piece.bytes.size(), piece.reason);
    Event e;
    const FrameCheck check = check_candidate(piece.bytes);
    e["event"] = "frame";
    e["station"] = station;
    e["verdict"] = verdict_name(check.verdict);
    if (!check.reason.empty()) e["reason"] = check.reason;
    e["length"] = piece.bytes.size();
    e["raw"] = textescape::EscapeBytes(piece.bytes);
    if (!check.crc_expected.empty()) {
        e["crc"] = textescape::EscapeBytes(check.crc);
        e["crc_expected"] = check.crc_expected;
        e["crc_case"] = check.lower_case_crc ? "lower" : "upper";
    }
    // Decoded whenever the segment's bounds are known, so a frame with a bad
    // CRC still shows what it claims to carry.
    if (check.verdict == Verdict::Ok || check.verdict == Verdict::BadCrc) {
        // Cuts "##" and four length digits from the front, four CRC characters and the line end
        // from the back: a 112-byte frame leaves 100. The subtraction is unsigned, so it needs at
        // least 12 bytes.
        const DecodedSegment d = decode_segment(piece.bytes.substr(6, piece.bytes.size() - 12));
        e["fields"] = items_object(d.fields);
        if (d.has_cp) e["cp"] = items_object(d.cp);
        if (d.has_cp && !d.cp_terminated) e["cp_terminated"] = false;
    }
    return e;
}

std::string render_text(const Event& e) {
    const std::string kind = str(e, "event");
    const std::string station = "station " + str(e, "station");
    if (kind == "listening") return "[listen] " + str(e, "address") + ":" + str(e, "port");
    if (kind == "connect") return "[connect] " + station + " from " + str(e, "peer");
    if (kind == "disconnect") return "[disconnect] " + station + " (" + str(e, "reason") + ")";
    if (kind == "refused") return "[refused] " + str(e, "peer") + " (" + str(e, "reason") + ")";
    if (kind == "garbage")
        return "[garbage] " + station + ", " + str(e, "length") + " bytes (" + str(e, "reason") + "): " + str(e, "raw");
    if (kind == "folded") {
        std::string kinds;
        // The event is const, so [] cannot create a missing key: a "folded" event must carry
        // "events".
        for (auto it = e["events"].begin(); it != e["events"].end(); ++it)
            kinds += (kinds.empty() ? "" : ", ") + it.key() + " " + it.value().dump();
        return "[folded] " + station + ", " + str(e, "count") + " events not shown (" + kinds + ")";
    }
    if (kind == "sent")
        return "[sent] " + station + ", " + str(e, "length") + " bytes in " + str(e, "writes") +
               " write(s): " + str(e, "raw");
    if (kind == "frame") {
        std::string line = "[frame] " + station + " " + str(e, "verdict") + ", " + str(e, "length") + " bytes";
        if (e.contains("reason")) line += " (" + str(e, "reason") + ")";
        if (e.contains("fields")) line += ": " + items_text(e["fields"]);
        if (e.contains("cp")) line += "\n        CP: " + items_text(e["cp"]);
        if (str(e, "verdict") != "ok") line += "\n        raw: " + str(e, "raw");
        return line;
    }
    if (kind == "error") return "[error] " + str(e, "message");
    if (kind == "stop") return "[stop] " + str(e, "reason");
    // A kind without a branch above still gets printed, as JSON.
    return e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform
