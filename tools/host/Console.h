// What the host shows: readable lines, or one JSON object per line, each
// with the time of its event; with a log, the JSON lines go to a file too.
// Thread-safe: the driver's receive thread and the link report here too.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "standin/rtdb/InMemoryRtdb.h"
#include "tools/common/EventClock.h"
#include "tools/common/EventLog.h"

namespace hostrt {

class Console {
public:
    Console(std::ostream& out, std::ostream& err, bool json, bool allWrites);
    // Set before the first event.
    void SetLog(eventlog::EventLog* log) { m_log = log; }
    void SetClock(eventclock::Clock clock) { m_clock = std::move(clock); }
    // Readable output only: variable changes are not shown one by one but
    // summed up in one "[vars]" line at most every `seconds` (Tick, Stop);
    // JSON and the log keep every change. 0: each change is shown.
    void FoldVariables(double seconds) { m_foldVarsSeconds = seconds; }
    // Shows the summary of folded variable changes when one is due.
    void Tick();

    void Host(const std::string& call, long long result);
    // A repeat of the text's last line (same result) is folded in readable
    // output unless allWrites, or `fold` is false (a typed command).
    void Command(const std::string& text, int result, bool fold = true);
    // A database write: "#<n>" is channel n, any other key a variable.
    void Write(const std::string& key, const testhost::Value& value);
    void LinkWrite(const unsigned char* bytes, int length, bool ok);
    void Link(bool connected, const std::string& peer);
    // Bytes delivered to the driver, cut as the driver cuts them: a frame it
    // drops ("rejected"), one it takes ("received", shown only with
    // decodeValid), or bytes outside any frame ("skipped").
    void Delivered(const std::string& piece, bool isFrame, const std::string& garbageReason, bool decodeValid);
    void Collect(int result);
    // A finding of the project checks; the line is 0 when not known. A
    // snippet (JSON to paste) follows the readable line, indented.
    void Check(const std::string& severity, const std::string& file, int line, const std::string& message,
               const std::string& snippet = std::string());
    void Info(const std::string& text);    // an answer to a typed line
    void Script(const std::string& text);  // a script's print(), "[script] text" with the time
    void Error(const std::string& message);
    void Stop(const std::string& reason);

private:
    using Event = nlohmann::ordered_json;
    // Stamps the event and writes it: JSON, or the readable text.
    // stamped_text false: the readable text is shown without the time.
    void emit(Event event, const std::string& text, bool stamped_text = true);
    // False when the key already showed this value (and repeats are hidden).
    bool changed(const std::string& key, const std::string& shown);
    struct Fold {
        int result = 0;
        int hidden = 0;
    };
    // The line for the repeats of `text` not shown yet, if any.
    void show_folded(const std::string& text, Fold& fold);
    void flush_folds();
    void show_variables(eventclock::TimePoint now);
    struct VarFold {
        std::string shown;  // the latest value, as a [var] line would show it
        bool number = false;
        int changes = 0;
    };

    std::mutex m_mutex;
    std::ostream& m_out;
    std::ostream& m_err;
    const bool m_json;
    const bool m_allWrites;
    eventlog::EventLog* m_log = nullptr;
    eventclock::Clock m_clock = eventclock::SystemClock();
    std::map<std::string, std::string> m_last;
    bool m_haveCollect = false;
    int m_lastCollect = 0;
    std::map<std::string, Fold> m_folds;  // by command text
    double m_foldVarsSeconds = 0;
    std::map<std::string, VarFold> m_varFolds;  // changes not shown yet, by name
    int m_varChanges = 0;
    eventclock::TimePoint m_varsShown{};
    bool m_varsStarted = false;
};

}  // namespace hostrt
