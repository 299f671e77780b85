/*
 * Turns each thing reported during a host run into an event, written as a JSON line or as readable
 * text, with the JSON line copied to the log if one is set. The reporting methods take _mutex,
 * build the event and its text, and pass both to emit(), which masks, stamps and writes them. The
 * private helpers expect the mutex to be held already and must not lock it again. Repeats are held
 * back in _last, _folds and _var_folds; tick() and stop() print summaries of what was folded.
 * Secrets are learned during the run and mask only what is written afterwards, so a value must be
 * learned before its line is emitted.
 */
#include "tools/hostrt/Console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tools/common/CodeTable.h"
#include "tools/common/Escape.h"
#include "tools/common/EventText.h"
#include "tools/common/FrameDescription.h"
#include "tools/common/TextDecode.h"
#include "tools/hostrt/ResultCodes.h"

namespace vantrel::host {

namespace {

// Command texts whose repeats are folded at one time.
constexpr std::size_t kMaxFolds = 256;
// Variables named in one summary line of folded changes.
constexpr std::size_t kMaxVarsListed = 24;
// A longer string value is shown cut, with its length: a script may set
// values of up to 1 MiB, and each change would otherwise be printed whole.
constexpr std::size_t kShownValueBytes = 256;

// Ordered, so that "event" comes first on every line.
using json = nlohmann::ordered_json;

// Numbers stay JSON numbers, and any other type is taken as a string. A string goes in as UTF-8,
// except when its encoding is not recognised: then its bytes are passed on unchanged.
json value_json(const standin::Value& v) {
    if (v.type == DT_INT) return v.i;
    if (v.type == DT_DOUBLE) return v.d;
    const common::Decoded d = common::decode(v.s);
    return d.encoding == common::Encoding::Invalid ? json(v.s) : json(d.utf8);
}

// Doubles get six significant digits, so 1234567.0 reads 1.23457e+06. Strings are quoted, which
// tells the text "5" from the number 5.
std::string value_text(const standin::Value& v) {
    if (v.type == DT_INT) return std::to_string(v.i);
    if (v.type == DT_DOUBLE) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6g", v.d);
        return buf;
    }
    return "\"" + common::display_text(v.s) + "\"";
}

// The source is needed because a code is looked up per kind of call. A code without a known
// meaning is shown as the bare number.
std::string with_meaning(long long code, ResultSource source) {
    const std::string meaning = result_meaning(source, code);
    return std::to_string(code) + (meaning.empty() ? "" : " (" + meaning + ")");
}

// The JSON side of with_meaning(): the key is left out, not set empty, when the code has no
// meaning.
void add_meaning(json& e, long long code, ResultSource source) {
    const std::string meaning = result_meaning(source, code);
    if (!meaning.empty()) e["meaning"] = meaning;
}

// "bad-crc" as words for a readable line.
std::string verdict_words(const std::string& verdict) {
    if (verdict == "bad-crc") return "bad CRC";
    if (verdict == "bad-length") return "bad length";
    if (verdict == "too-short") return "too short";
    if (verdict == "nul-byte") return "NUL byte";
    // A verdict without wording above is shown as it stands.
    return verdict;
}

}  // namespace

Console::Console(std::ostream& out, std::ostream& err, bool json, bool all_writes)
    : _out(out), _err(err), _json(json), _all_writes(all_writes) {}

// Needs _mutex held. An empty text writes nothing to the readable output while the log still gets
// the event; command(), show_variable() and error() rely on that. The event and the text are
// masked separately because the text is not built from the event here.
void Console::emit(Event event, const std::string& unmasked, bool stamped_text) {
    _secrets.mask(event);
    const std::string text = _secrets.mask(unmasked);
    const common::TimePoint now = _clock();
    // Copied key by key because ordered JSON keeps insertion order: {"event", "name", "value"}
    // becomes event, time, name, value.
    Event stamped;
    for (auto it = event.begin(); it != event.end(); ++it) {
        stamped[it.key()] = std::move(it.value());
        if (it.key() == "event") stamped["time"] = common::iso_stamp(now);
    }
    const std::string line = common::event_json(stamped);
    if (_json) _out << line << '\n';
    else if (!text.empty() && stamped_text) _out << common::readable_stamp(now) << ' ' << text << '\n';
    else if (!text.empty()) _out << text << '\n';
    _out.flush();
    // The log gets the JSON line in readable mode too.
    if (_log) _log->write(line);
}

// Goes past the log on purpose of its callers' design: they use it for text whose events were
// already given to emit(), so the log does not count them twice.
void Console::print(std::ostream& stream, const std::string& line) {
    stream << _secrets.mask(line) << '\n' << std::flush;
}

void Console::use_secrets(SecretMask secrets) {
    std::lock_guard<std::mutex> lock(_mutex);
    _secrets = std::move(secrets);
}

void Console::set_value_source(ValueSource source) {
    std::lock_guard<std::mutex> lock(_mutex);
    _value_of = std::move(source);
}

bool Console::is_secret(const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    return _secrets.is_secret(name);
}

// The locking form of learn(), for callers that do not hold _mutex; command() holds it already and
// calls learn() directly.
void Console::learn_command(const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    learn(text);
}

// Hides the variable's name-bound value and also the text it holds now, which may turn up in other
// lines. The value source is called with _mutex held, so it must not call back into this console.
void Console::learn(const std::string& text) {
    const std::string name = _secrets.learn(text);
    if (name.empty() || !_value_of) return;
    if (const std::optional<std::string> value = _value_of(name)) _secrets.remember(*value);
}

// The first value of a key always counts as a change. The values 7, 7, 8 give true, false, true,
// or true each time with _all_writes. Channels and variables share _last; the leading '#' of a
// channel key keeps them apart.
bool Console::changed(const std::string& key, const std::string& shown) {
    auto it = _last.find(key);
    if (it != _last.end() && it->second == shown && !_all_writes) return false;
    _last[key] = shown;
    return true;
}

void Console::host(const std::string& call, long long result) {
    std::lock_guard<std::mutex> lock(_mutex);
    json e{{"event", "host"}, {"call", call}, {"result", result}};
    add_meaning(e, result, ResultSource::Call);
    emit(std::move(e), "[host] " + call + " -> " + with_meaning(result, ResultSource::Call));
}

void Console::command(const std::string& text, int result, bool fold) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Before anything is emitted, so that a key this command introduces is already masked in the
    // command's own line.
    learn(text);
    json e{{"event", "command"}, {"text", text}, {"result", result}};
    add_meaning(e, result, ResultSource::Command);
    const std::string line = "[cmd] " + text + " -> " + with_meaning(result, ResultSource::Command);
    // Only the readable lines fold: a script reading JSON counts every call.
    if (!_json && fold && !_all_writes) {
        // Five calls with the same text and result show one line and leave hidden at 4. When the
        // result then changes, "… ×4" is printed for the old one before the new line appears.
        auto it = _folds.find(text);
        if (it != _folds.end() && it->second.result == result) {
            ++it->second.hidden;
            // The empty text keeps the repeat off the screen; the log still records every call.
            if (_log) emit(std::move(e), std::string());
            return;
        }
        if (it != _folds.end()) {
            // Must come before the entry is overwritten below, or its count of hidden repeats
            // would be lost.
            show_folded(text, it->second);
        } else if (_folds.size() >= kMaxFolds) {
            // A script may build a new text for every call: the folds kept
            // are bounded, a host runs for days.
            flush_folds();
            _folds.clear();
        }
        _folds[text] = Fold{result, 0};
    }
    emit(std::move(e), line);
}

// Setting the count back to zero makes a second call print nothing. The entry stays in the map, so
// later repeats go on folding.
void Console::show_folded(const std::string& text, Fold& fold) {
    if (fold.hidden == 0) return;
    print(_out, common::readable_stamp(_clock()) + " [cmd] " + text + " -> " +
                    with_meaning(fold.result, ResultSource::Command) + " … ×" + std::to_string(fold.hidden));
    fold.hidden = 0;
}

void Console::flush_folds() {
    for (auto& [text, fold] : _folds) show_folded(text, fold);
}

// Works on a copy for display: mask, cut, compare with the last value shown, then emit. The
// original is kept for its true length and for telling changes apart.
void Console::write(const std::string& key, const standin::Value& whole) {
    std::lock_guard<std::mutex> lock(_mutex);
    const bool channel = !key.empty() && key[0] == '#';
    // Channel keys skip this test; a secret variable takes its own path, where its value never
    // reaches the text.
    if (!channel && _secrets.is_secret(key)) {
        write_secret(key, whole);
        return;
    }
    standin::Value value = whole;
    // Masked whole, then cut: a key cut in two would no longer be found.
    if (value.type == DT_STRING) value.s = _secrets.mask(whole.s);
    const bool cut = value.type == DT_STRING && value.s.size() > kShownValueBytes;
    if (cut) value.s.resize(kShownValueBytes);
    const std::string length = std::to_string(whole.s.size());
    const std::string shown = value_text(value) + (cut ? "... (" + length + " bytes)" : "");
    // Two long values that differ past the cut, or in a key, are still two changes.
    const bool hides = cut || (value.type == DT_STRING && value.s != whole.s);
    // The hash is taken from the unmasked, uncut value and is kept only for comparison, never
    // shown. Two 300-byte strings alike in their first 256 bytes print the same text but still
    // count as a change.
    if (!changed(key, hides ? shown + std::to_string(std::hash<std::string>{}(whole.s)) : shown)) return;
    if (channel) {
        // Skips the '#', so "#12" gives channel 12.
        const int number = std::atoi(key.c_str() + 1);
        json e{{"event", "channel"}, {"channel", number}, {"value", value_json(value)}};
        if (cut) e["length"] = whole.s.size();
        emit(std::move(e), "[chan] " + std::to_string(number) + " = " + shown);
        return;
    }
    json e{{"event", "var"}, {"name", key}, {"value", value_json(value)}};
    if (cut) e["length"] = whole.s.size();
    // The exact bytes, when the value shown is not them.
    if (value.type == DT_STRING && common::decode(value.s).encoding != common::Encoding::Ascii)
        e["raw"] = common::escape_bytes(value.s);
    show_variable(key, std::move(e), shown, value.type != DT_STRING);
}

// Remembers the value first, so that it is masked wherever it turns up from now on. A number is
// remembered in the form value_text() gives it.
void Console::write_secret(const std::string& key, const standin::Value& whole) {
    const std::string text = whole.type == DT_STRING ? whole.s : value_text(whole);
    _secrets.remember(text);
    // Only whether there is a key; a new key is still a change.
    const bool empty = whole.type == DT_STRING && whole.s.empty();
    const std::string shown = empty ? "\"\"" : SecretMask::kHidden;
    // Every non-empty key is shown alike, so without the hash a replaced key would look like a
    // repeat.
    if (!changed(key, shown + std::to_string(std::hash<std::string>{}(text)))) return;
    json e{{"event", "var"}, {"name", key}, {"value", empty ? "" : SecretMask::kHidden}, {"secret", true}};
    // Passed as not a number even when it is one, so the summary gives a count of changes and no
    // value.
    show_variable(key, std::move(e), shown, false);
}

void Console::show_variable(const std::string& key, Event event, const std::string& shown, bool number) {
    if (_fold_vars_seconds > 0 && !_json) {
        // At most 256 names are held between two summaries. A name already held goes on being
        // updated; a change to a further name is counted in _var_changes alone, so the total can
        // exceed the sum over the names.
        if (_var_folds.size() < kMaxFolds || _var_folds.count(key)) {
            VarFold& fold = _var_folds[key];
            fold.shown = shown;
            fold.number = number;
            ++fold.changes;
        }
        ++_var_changes;
        // Nothing on the screen now, but the log gets each change as it happens.
        emit(std::move(event), std::string());
        return;
    }
    emit(std::move(event), "[var] " + key + " = " + shown);
}

void Console::tick() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_fold_vars_seconds <= 0 || _json) return;
    const common::TimePoint now = _clock();
    // The first call only starts the interval. With 10 seconds and a first tick at 0, a tick at
    // 9.9 shows nothing and one at 10 prints the summary.
    if (!_vars_started) {
        _vars_started = true;
        _vars_shown = now;
        return;
    }
    if (now - _vars_shown < std::chrono::duration<double>(_fold_vars_seconds)) return;
    show_variables(now);
}

void Console::show_variables(common::TimePoint now) {
    // Moved on even when nothing changed, so a quiet interval prints no line and the next one
    // starts from here.
    _vars_shown = now;
    if (_var_changes == 0) return;
    // Numbers with their latest value; texts (frames, segments) by name and count.
    std::string line = "[vars] " + std::to_string(_var_changes) + " change" + (_var_changes == 1 ? "" : "s") + ":";
    std::size_t listed = 0;
    for (const auto& [name, fold] : _var_folds) {
        // With 30 names held, 24 are listed and the line ends in "… (6 more)". The map puts the
        // names in sorted order.
        if (++listed > kMaxVarsListed) {
            line += " … (" + std::to_string(_var_folds.size() - kMaxVarsListed) + " more)";
            break;
        }
        // A variable a SetKey made secret after its change was folded shows no value either.
        const bool number = fold.number && !_secrets.is_secret(name);
        line += std::string(listed > 1 ? ", " : " ") + name +
                (number ? " = " + fold.shown : " ×" + std::to_string(fold.changes));
    }
    print(_out, common::readable_stamp(now) + ' ' + line);
    _var_folds.clear();
    _var_changes = 0;
}

// The length must not be negative, since it is cast to size_t. The string is built by length, so
// zero bytes inside the data are kept.
void Console::link_write(const unsigned char* bytes, int length, bool ok) {
    std::lock_guard<std::mutex> lock(_mutex);
    const std::string raw(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    // "bytes" is exact; the readable line shows the GB18030 text decoded.
    emit({{"event", "write"}, {"bytes", common::escape_bytes(raw)}, {"length", length}, {"ok", ok}},
         std::string("[write] ") + (ok ? "" : "(failed) ") + common::display_text(raw));
}

void Console::link(bool connected, const std::string& peer) {
    std::lock_guard<std::mutex> lock(_mutex);
    const char* state = connected ? "connected" : "disconnected";
    emit({{"event", "link"}, {"state", state}, {"peer", peer}}, std::string("[link] ") + state + " " + peer);
}

void Console::delivered(const std::string& piece, bool is_frame, const std::string& garbage_reason, bool decode_valid) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!is_frame) {
        // Only the first 512 bytes are shown; "length" still gives the full size of the piece.
        const std::string raw = common::escape_bytes(piece.substr(0, 512));
        emit({{"event", "skipped"}, {"length", piece.size()}, {"raw", raw}, {"reason", garbage_reason}},
             "[link] skipped " + std::to_string(piece.size()) + " bytes (" + garbage_reason + "): " + raw);
        return;
    }
    const common::CodeTable& codes = common::CodeTable::builtin();
    const common::FrameDescription d = common::describe(piece, codes);
    const bool ok = d.check.verdict == common::Verdict::Ok;
    // Leaves no trace in the log either: without decode_valid, valid frames show up only in the
    // totals of delivered_counts().
    if (ok && !decode_valid) return;
    json e{{"event", ok ? "received" : "rejected"}};
    common::add_frame_json(piece, d, codes, e);
    // The readable text is built from the decoded items: masked first.
    _secrets.mask(e);
    std::string text;
    if (ok) {
        text = "[link] received frame " + common::frame_text(e);
    } else {
        // Reads "verdict" and "raw" back from the masked event. add_frame_json() must have set
        // both as strings, since get() throws on another type.
        text = "[link] rejected frame: " + verdict_words(e["verdict"].get<std::string>()) + " (" + d.check.reason +
               "), " + std::to_string(piece.size()) + " bytes\n        raw: " + e["raw"].get<std::string>();
    }
    emit(std::move(e), text);
}

void Console::delivered_counts(const HJ::ScanCounters& scan, std::uint64_t undelivered) {
    std::lock_guard<std::mutex> lock(_mutex);
    json e{{"event", "delivered"},          {"bytes", scan.fed},
           {"frames", scan.frames},         {"decrypted", scan.decrypted},
           {"rejected", scan.rejected},     {"too_short", scan.too_short},
           {"bad_length", scan.bad_length}, {"nul_byte", scan.nul_byte},
           {"bad_crc", scan.bad_crc},       {"stray_header", scan.stray_header},
           {"too_long", scan.too_long},     {"unfinished", scan.unfinished},
           {"skipped_bytes", scan.skipped}, {"undelivered", undelivered}};
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    std::string text = "[link] delivered " + n(scan.fed) + " bytes: " + n(scan.frames) + " frames";
    // The readable line names decrypted frames only if there were some; the JSON event has the
    // count even at zero.
    if (scan.decrypted > 0) text += " (" + n(scan.decrypted) + " decrypted)";
    text += ", " + n(scan.rejected) + " rejected (" + n(scan.bad_length) + " bad length, " + n(scan.bad_crc) +
            " bad CRC, " + n(scan.nul_byte) + " NUL byte, " + n(scan.too_short) + " too short; " +
            n(scan.stray_header) + " at a stray header), " + n(scan.too_long) + " runs too long, " + n(scan.skipped) +
            " bytes skipped; " + n(undelivered) +
            " frames dropped from the driver's full queue before the script took them";
    emit(std::move(e), text);
}

void Console::collect(int result) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The separate flag lets a first result of 0 through, although _last_collect also starts at 0.
    if (_have_collect && _last_collect == result && !_all_writes) return;
    _have_collect = true;
    _last_collect = result;
    json e{{"event", "collect"}, {"result", result}};
    add_meaning(e, result, ResultSource::Collect);
    emit(std::move(e), "[collect] " + with_meaning(result, ResultSource::Collect));
}

void Console::check(const std::string& severity, const std::string& file, int line, const std::string& message,
                    const std::string& snippet) {
    std::lock_guard<std::mutex> lock(_mutex);
    json e{{"event", "check"}, {"severity", severity}, {"file", file}};
    if (line > 0) e["line"] = line;
    e["message"] = message;
    std::string text =
        "[check] " + file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + severity + ": " + message;
    if (!snippet.empty()) {
        e["snippet"] = snippet;
        // Indents each line of the snippet. For "a\nb" the end is 1, then 3, and the position
        // moves 0, 2, 4 and stops. A final newline adds no empty line.
        for (std::size_t at = 0; at < snippet.size();) {
            const std::size_t end = std::min(snippet.find('\n', at), snippet.size());
            text += "\n        " + snippet.substr(at, end - at);
            at = end + 1;
        }
    }
    emit(std::move(e), text);
}

void Console::info(const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Readable: an answer to a typed line, shown as it is; logged as an event.
    emit({{"event", "info"}, {"text", text}}, text, false);
}

void Console::script(const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    emit({{"event", "info"}, {"text", "[script] " + text}}, "[script] " + text);
}

void Console::error(const std::string& message) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Readable output shows errors on stderr only.
    emit({{"event", "error"}, {"message", message}}, std::string());
    // Written to stderr in both modes; JSON output has the error event on stdout as well.
    print(_err, "vantrel-host: " + common::readable_stamp(_clock()) + ' ' + message);
}

void Console::stop(const std::string& reason) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Folded repeats and changes are printed before the stop line, without waiting for the
    // interval to pass. JSON mode folds nothing, so it has nothing to catch up on.
    if (!_json) flush_folds();
    if (_fold_vars_seconds > 0 && !_json) show_variables(_clock());
    emit({{"event", "stop"}, {"reason", reason}}, "[host] stopped (" + reason + ")");
}

}  // namespace vantrel::host
