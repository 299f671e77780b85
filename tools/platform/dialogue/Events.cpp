/*
 * Builds events as JSON objects, stamps them with the time and hands them to the screen, the log
 * and the observers. A piece of a station's stream becomes either a garbage event or a frame event
 * made from its record. The sink's emit writes and then notifies, while observe only notifies;
 * both stamp through the same helper. Writing is serialised by one mutex, and observers are called
 * outside it.
 */
#include "tools/platform/dialogue/Events.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "tools/common/CodeTable.h"
#include "tools/common/Escape.h"
#include "tools/common/FrameDescription.h"
#include "tools/platform/dialogue/DialogueText.h"

namespace vantrel::platform {

using common::Event;
using common::event_json;
using common::event_text;

// Rebuilds the event member by member so that the time lands behind "event". An event without that
// member gets no time, and a "time" that follows it in the input replaces the stamp.
Event EventSink::stamped(const Event& event, common::TimePoint now) const {
    Event out;
    for (auto it = event.begin(); it != event.end(); ++it) {
        out[it.key()] = it.value();
        if (it.key() == "event") out["time"] = common::iso_stamp(now);
    }
    return out;
}

void EventSink::notify(const Event& stamped, const common::FrameRecordPtr& frame) {
    for (const auto& observer : _observers) observer(stamped, frame);
}

// With no observers, neither the clock is read nor the event copied.
void EventSink::observe(const Event& event, const common::FrameRecordPtr& frame) {
    if (!_observers.empty()) notify(stamped(event, _clock()), frame);
}

void EventSink::emit(const Event& event, const common::FrameRecordPtr& frame) {
    // Read once, so that the printed line, the log line and the observers all carry the same time.
    const common::TimePoint now = _clock();
    const Event full = stamped(event, now);
    // The log takes this JSON line even when the screen shows readable text.
    const std::string line = event_json(full);
    // Made before the lock: the stations' threads share it only to write.
    const std::string shown = _json ? line + '\n' : common::readable_stamp(now) + ' ' + render_text(event) + '\n';
    {
        // One lock covers both the stream and the log, which keeps their lines whole and in the
        // same order.
        std::lock_guard<std::mutex> lock(_mutex);
        _out << shown;
        _out.flush();
        if (_log) _log->write(line);
    }
    // Called after the lock is released, so a slow observer does not hold up other threads'
    // output. Observers can therefore run on several threads at once, and not necessarily in the
    // order of the printed lines.
    notify(full, frame);
}

Event garbage_event(int station, const std::string& shown, std::size_t length, const std::string& reason) {
    Event e;
    e["event"] = "garbage";
    e["station"] = station;
    e["length"] = length;
    e["raw"] = common::escape_bytes(shown.substr(0, kGarbageShown));
    // True when bytes are left out, either by the cut above or because the caller passed only the
    // start: 600 of 600 bytes gives 600 > 512, and 100 of 300 gives 300 > 100.
    if (length > std::min(shown.size(), kGarbageShown)) e["truncated"] = true;
    e["reason"] = reason;
    return e;
}

common::FrameRecordPtr frame_record(const Piece& candidate) {
    const common::CodeTable& codes = common::CodeTable::builtin();
    const common::TimePoint now = std::chrono::system_clock::now();
    if (candidate.check)
        return std::make_shared<const common::FrameRecord>(
            common::make_frame_record(candidate.bytes, *candidate.check, codes, now));
    return std::make_shared<const common::FrameRecord>(common::make_frame_record(candidate.bytes, codes, now));
}

// The time given to the record is that of this call, not the event's own "time".
common::FrameRecordPtr frame_record(const Event& frame_event) {
    return std::make_shared<const common::FrameRecord>(
        common::make_frame_record(common::unescape_bytes(event_text(frame_event, "raw")), common::CodeTable::builtin(),
                                  std::chrono::system_clock::now()));
}

Event frame_event(int station, const common::FrameRecord& frame) {
    Event e;
    e["event"] = "frame";
    e["station"] = station;
    common::add_frame_json(frame, common::CodeTable::builtin(), e);
    return e;
}

Event piece_event(int station, const Piece& piece) {
    // The whole piece is passed, so "length" is its real size although "raw" is cut.
    if (piece.kind == Piece::Kind::Garbage)
        return garbage_event(station, piece.bytes, piece.bytes.size(), piece.reason);
    return frame_event(station, *frame_record(piece));
}

std::string render_text(const Event& e) {
    const std::string kind = event_text(e, "event");
    const std::string station = "station " + event_text(e, "station");
    if (kind == "listening") return "[listen] " + event_text(e, "address") + ":" + event_text(e, "port");
    if (kind == "connect") return "[connect] " + station + " from " + event_text(e, "peer");
    if (kind == "disconnect") return "[disconnect] " + station + " (" + event_text(e, "reason") + ")";
    if (kind == "refused") return "[refused] " + event_text(e, "peer") + " (" + event_text(e, "reason") + ")";
    if (kind == "garbage")
        return "[garbage] " + station + ", " + event_text(e, "length") + " bytes (" + event_text(e, "reason") +
               "): " + event_text(e, "raw");
    // Counts of 3 for "frame" and 2 for "garbage" read "(frame 3, garbage 2)".
    if (kind == "folded") {
        std::string kinds;
        for (auto it = e["events"].begin(); it != e["events"].end(); ++it)
            kinds += (kinds.empty() ? "" : ", ") + it.key() + " " + it.value().dump();
        return "[folded] " + station + ", " + event_text(e, "count") + " events not shown (" + kinds + ")";
    }
    if (kind == "sent")
        return "[sent] " + station + ", " + event_text(e, "length") + " bytes in " + event_text(e, "writes") +
               " write(s): " + common::display_text(common::unescape_bytes(event_text(e, "raw")));
    if (kind == "frame") return "[frame] " + station + " " + common::frame_text(e);
    // A warning need not belong to a station; the prefix appears only when it does.
    if (kind == "warning")
        return "[warning] " + (e.contains("station") ? station + ": " : std::string()) + event_text(e, "message");
    if (kind == "ack-withheld")
        return "[ack-withheld] " + station + ": no 9014 for QN=" + event_text(e, "qn") + " (" +
               event_text(e, "reason") + ")";
    if (kind == "error") return "[error] " + event_text(e, "message");
    if (kind == "stop") return "[stop] " + event_text(e, "reason");
    if (kind == "stored")
        return "[stored] " + event_text(e, "frames") + " frames, " + event_text(e, "items") + " CP items, " +
               event_text(e, "exchanges") + " exchanges in " + event_text(e, "file") + " (" + event_text(e, "dropped") +
               " dropped, " + event_text(e, "failed") + " failed)";
    if (kind == "replayed") return "[replayed] " + station + ", " + event_text(e, "frames") + " frames";
    if (kind == "web") return "[web] open " + event_text(e, "url");
    // With 5 s expected and 12 s left the line ends ", due in 5 s, 12 s left at most"; at 0 s left
    // it ends ", over".
    if (kind == "acceptance_wait") {
        const std::string what = "[wait] " + event_text(e, "step") + ": " + event_text(e, "waiting_for");
        if (event_text(e, "left_s") == "0") return what + ", over";
        return what + (e.contains("expected_s") ? ", due in " + event_text(e, "expected_s") + " s" : "") + ", " +
               event_text(e, "left_s") + " s left at most";
    }
    // Kinds not matched above are tried as dialogue events, and what is still unknown is printed
    // as JSON, so a new kind shows up before it has a readable form.
    const std::string dialogue = render_dialogue_text(e);
    if (!dialogue.empty()) return dialogue;
    return event_json(e);
}

}  // namespace vantrel::platform
