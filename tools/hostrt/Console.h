// What the host shows: readable lines, or one JSON object per line, each
// with the time of its event; with a log, the JSON lines go to a file too.
// Thread-safe: the driver's receive thread and the link report here too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "hj212/frame/FrameScanner.h"
#include "standin/rtdb/InMemoryRtdb.h"
#include "tools/common/EventClock.h"
#include "tools/common/EventLog.h"
#include "tools/hostrt/SecretMask.h"

namespace vantrel::host {

class Console {
public:
    Console(std::ostream& out, std::ostream& err, bool json, bool all_writes);
    // Set before the first event.
    void set_log(common::EventLog* log) { _log = log; }
    void set_clock(common::Clock clock) { _clock = std::move(clock); }
    // Readable output only: variable changes are not shown one by one but
    // summed up in one "[vars]" line at most every `seconds` (Tick, Stop);
    // JSON and the log keep every change. 0: each change is shown.
    void fold_variables(double seconds) { _fold_vars_seconds = seconds; }
    // Shows the summary of folded variable changes when one is due.
    void tick();
    // What is a key (SecretMask.h): every line shown, logged or written to
    // stderr is masked by it.
    void use_secrets(SecretMask secrets);
    // A variable's current value as text, nullopt for a name that is none:
    // read when a SetKey makes a variable secret, so that its key is hidden
    // elsewhere too. Cleared (nullptr) before the database goes.
    using ValueSource = std::function<std::optional<std::string>(const std::string& name)>;
    void set_value_source(ValueSource source);
    bool is_secret(const std::string& name);
    // A device command about to run: a variable it names as a key is secret
    // from now on. command() does this too.
    void learn_command(const std::string& text);

    void host(const std::string& call, long long result);
    // A repeat of the text's last line (same result) is folded in readable
    // output unless allWrites, or `fold` is false (a typed command).
    void command(const std::string& text, int result, bool fold = true);
    // A database write: "#<n>" is channel n, any other key a variable.
    void write(const std::string& key, const standin::Value& value);
    void link_write(const unsigned char* bytes, int length, bool ok);
    void link(bool connected, const std::string& peer);
    // Bytes delivered to the driver, cut as the driver cuts them: a frame it
    // drops ("rejected"), one it takes ("received", shown only with
    // decodeValid), or bytes outside any frame ("skipped").
    void delivered(const std::string& piece, bool is_frame, const std::string& garbage_reason, bool decode_valid);
    // What the driver's scanner made of every byte delivered, by reason, and
    // the frames a full queue dropped before the script took them; once, as
    // the host stops.
    void delivered_counts(const HJ::ScanCounters& scan, std::uint64_t undelivered);
    void collect(int result);
    // A finding of the project checks; the line is 0 when not known. A
    // snippet (JSON to paste) follows the readable line, indented.
    void check(const std::string& severity, const std::string& file, int line, const std::string& message,
               const std::string& snippet = std::string());
    void info(const std::string& text);    // an answer to a typed line
    void script(const std::string& text);  // a script's print(), "[script] text" with the time
    void error(const std::string& message);
    void stop(const std::string& reason);

private:
    using Event = nlohmann::ordered_json;
    // Stamps the event and writes it, masked: JSON, or the readable text.
    // stamped_text false: the readable text is shown without the time.
    void emit(Event event, const std::string& unmasked, bool stamped_text = true);
    // False when the key already showed this value (and repeats are hidden).
    bool changed(const std::string& key, const std::string& shown);
    struct Fold {
        int result = 0;
        int hidden = 0;
    };
    // The line for the repeats of `text` not shown yet, if any.
    void show_folded(const std::string& text, Fold& fold);
    void flush_folds();
    void show_variables(common::TimePoint now);
    void learn(const std::string& text);
    void write_secret(const std::string& key, const standin::Value& whole);
    // A [var] line, or the change folded into the next [vars] summary.
    void show_variable(const std::string& key, Event event, const std::string& shown, bool number);
    // A line written without emit(), masked.
    void print(std::ostream& stream, const std::string& line);
    struct VarFold {
        std::string shown;  // the latest value, as a [var] line would show it
        bool number = false;
        int changes = 0;
    };

    std::mutex _mutex;
    std::ostream& _out;
    std::ostream& _err;
    const bool _json;
    const bool _all_writes;
    common::EventLog* _log = nullptr;
    common::Clock _clock = common::system_clock();
    std::map<std::string, std::string> _last;
    bool _have_collect = false;
    int _last_collect = 0;
    std::map<std::string, Fold> _folds;  // by command text
    double _fold_vars_seconds = 0;
    std::map<std::string, VarFold> _var_folds;  // changes not shown yet, by name
    int _var_changes = 0;
    common::TimePoint _vars_shown{};
    bool _vars_started = false;
    SecretMask _secrets;
    ValueSource _value_of;
};

}  // namespace vantrel::host
