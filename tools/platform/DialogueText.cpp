/*
 * Turns one JSON event of the dialogue into readable text, choosing the layout by its "event"
 * value. The fields are fetched through text(), which tolerates missing keys, so an incomplete
 * event mostly shows gaps instead of failing.
 */
#include "tools/platform/DialogueText.h"

namespace platform {

namespace {

// Strings come back without quotes and other values as their JSON text, so the number 1 and the
// string "1" read the same; a missing key gives an empty string.
std::string text(const Event& e, const char* key) {
    const auto it = e.find(key);
    if (it == e.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string cp_text(const Event& items) {
    std::string out;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!out.empty()) out += ' ';
        out += it.key() + "=" + (it->is_string() ? it->get<std::string>() : it->dump());
    }
    return out;
}

}  // namespace

// An event of an unknown kind gives an empty string, which callers can take as nothing to show.
std::string render_dialogue_text(const Event& e) {
    const std::string kind = text(e, "event");
    const std::string who = "station " + text(e, "station") + " ";
    if (kind == "request")
        return "[request] " + who + text(e, "request") + " (CN=" + text(e, "cn") + ") QN=" + text(e, "qn") +
               (text(e, "attempt") == "1" ? std::string() : ", attempt " + text(e, "attempt"));
    if (kind == "exchange") {
        std::string line =
            "[exchange] " + who + text(e, "request") + " QN=" + text(e, "qn") + ": " + text(e, "outcome");
        if (e.contains("qn_rtn")) line += ", QnRtn=" + text(e, "qn_rtn") + " (" + text(e, "qn_rtn_meaning") + ")";
        if (e.contains("exe_rtn")) line += ", ExeRtn=" + text(e, "exe_rtn") + " (" + text(e, "exe_rtn_meaning") + ")";
        if (e.contains("step")) line += " waiting for " + text(e, "step");
        line += ", " + text(e, "latency_ms") + " ms, " + text(e, "attempts") + " attempt(s), " +
                text(e, "data_frames") + " data frame(s)";
        // Each data entry gets its own indented line, so an exchange may span several lines.
        if (e.contains("data"))
            for (const auto& d : e["data"]) line += "\n        data: " + cp_text(d);
        return line;
    }
    // The event must carry "duplicates", because it is read without a check for the key. Lists
    // appear as JSON, for example "missing [2,3]".
    if (kind == "message")
        return "[message] " + who + "CN=" + text(e, "cn") + " QN=" + text(e, "qn") + ": " + text(e, "received") +
               " of " + text(e, "pnum") + " packet(s)" +
               (e.value("complete", false) ? ", complete" : ", missing " + text(e, "missing")) +
               (e["duplicates"].empty() ? std::string() : ", duplicates " + text(e, "duplicates"));
    if (kind == "ack-dropped") return "[ack-dropped] " + who + "no 9014 for QN=" + text(e, "qn") + " (on purpose)";
    return {};
}

}  // namespace platform
