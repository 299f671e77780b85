/*
 * Turns the dialogue's JSON events into readable text by testing the event's kind against one
 * branch after another. Optional parts of an exchange are added only when their member is present,
 * and each data entry follows on an indented line of its own. The code keeps no state, and an
 * empty result tells the caller to fall back on another form.
 */
#include "tools/platform/dialogue/DialogueText.h"

namespace vantrel::platform {

using common::Event;
using common::event_text;

namespace {

// String values are written bare and others as JSON text, so {"a":"x","b":2} gives "a=x b=2".
std::string cp_text(const Event& items) {
    std::string out;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!out.empty()) out += ' ';
        out += it.key() + "=" + (it->is_string() ? it->get<std::string>() : it->dump());
    }
    return out;
}

}  // namespace

std::string render_dialogue_text(const Event& e) {
    const std::string kind = event_text(e, "event");
    const std::string who = "station " + event_text(e, "station") + " ";
    // The first attempt goes unmarked; a second one adds ", attempt 2".
    if (kind == "request")
        return "[request] " + who + event_text(e, "request") + " (CN=" + event_text(e, "cn") +
               ") QN=" + event_text(e, "qn") +
               (event_text(e, "attempt") == "1" ? std::string() : ", attempt " + event_text(e, "attempt"));
    if (kind == "exchange") {
        std::string line = "[exchange] " + who + event_text(e, "request") + " QN=" + event_text(e, "qn") + ": " +
                           event_text(e, "outcome");
        if (e.contains("qn_rtn"))
            line += ", QnRtn=" + event_text(e, "qn_rtn") + " (" + event_text(e, "qn_rtn_meaning") + ")";
        if (e.contains("exe_rtn"))
            line += ", ExeRtn=" + event_text(e, "exe_rtn") + " (" + event_text(e, "exe_rtn_meaning") + ")";
        if (e.contains("step")) line += " waiting for " + event_text(e, "step");
        line += ", " + event_text(e, "latency_ms") + " ms, " + event_text(e, "attempts") + " attempt(s), " +
                event_text(e, "data_frames") + " data frame(s)";
        if (e.contains("data"))
            for (const auto& d : e["data"]) line += "\n        data: " + cp_text(d);
        return line;
    }
    // "duplicates" must be present, even if empty: indexing a const JSON object with a missing key
    // is undefined, whereas value() falls back to its default.
    if (kind == "message")
        return "[message] " + who + "CN=" + event_text(e, "cn") + " QN=" + event_text(e, "qn") + ": " +
               event_text(e, "received") + " of " + event_text(e, "pnum") + " packet(s)" +
               (e.value("complete", false) ? ", complete" : ", missing " + event_text(e, "missing")) +
               (e["duplicates"].empty() ? std::string() : ", duplicates " + event_text(e, "duplicates")) +
               (e.value("out_of_range_count", 0LL) == 0
                    ? std::string()
                    : ", " + event_text(e, "out_of_range_count") + " out of range " + event_text(e, "out_of_range"));
    if (kind == "ack-dropped")
        return "[ack-dropped] " + who + "no 9014 for QN=" + event_text(e, "qn") + " (on purpose)";
    return {};
}

}  // namespace vantrel::platform
