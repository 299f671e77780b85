/*
 * Turns what the host and driver do into output. The reporting calls each take m_mutex, build an
 * ordered JSON event and a readable line, and pass both to emit, which adds the time, writes one
 * of the two to m_out and gives the JSON to the log if one is set. Repeats are held back in three
 * places: m_last for values, m_folds for command lines, m_varFolds for variable changes; Tick and
 * Stop print what was summed up. The private helpers expect m_mutex to be held, and as it is not
 * recursive, a reporting call must not call another one.
 */
#include "tools/host/Console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tools/common/CodeTable.h"
#include "tools/common/Escape.h"
#include "tools/common/EventText.h"
#include "tools/common/FrameDescription.h"
#include "tools/common/TextDecode.h"
#include "tools/host/ResultCodes.h"

namespace hostrt {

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

// Text that cannot be decoded is passed on as its own bytes, so the event still has a value.
json value_json(const testhost::Value& v) {
    if (v.type == DT_INT) return v.i;
    if (v.type == DT_DOUBLE) return v.d;
    const textdecode::Decoded d = textdecode::Decode(v.s);
    return d.encoding == textdecode::Encoding::Invalid ? json(v.s) : json(d.utf8);
}

std::string value_text(const testhost::Value& v) {
    if (v.type == DT_INT) return std::to_string(v.i);
    if (v.type == DT_DOUBLE) {
        char buf[64];
        // Six significant digits: 1234567.0 reads 1.23457e+06. Write compares this text to find
        // changes, so the precision also decides what counts as one.
        std::snprintf(buf, sizeof buf, "%.6g", v.d);
        return buf;
    }
    return "\"" + textdecode::DisplayText(v.s) + "\"";
}

// A code without a known meaning stands alone; otherwise the meaning follows in brackets.
std::string with_meaning(long long code, ResultSource source) {
    const std::string meaning = ResultMeaning(source, code);
    return std::to_string(code) + (meaning.empty() ? "" : " (" + meaning + ")");
}

// The key is left out, not set to an empty string, when the code has no known meaning.
void add_meaning(json& e, long long code, ResultSource source) {
    const std::string meaning = ResultMeaning(source, code);
    if (!meaning.empty()) e["meaning"] = meaning;
}

// "bad-crc" as words for a readable line.
std::string verdict_words(const std::string& verdict) {
    if (verdict == "bad-crc") return "bad CRC";
    if (verdict == "bad-length") return "bad length";
    if (verdict == "too-short") return "too short";
    if (verdict == "nul-byte") return "NUL byte";
    // A verdict not listed above is shown as it came.
    return verdict;
}

}  // namespace

Console::Console(std::ostream& out, std::ostream& err, bool json, bool allWrites)
    : m_out(out), m_err(err), m_json(json), m_allWrites(allWrites) {}

// The caller holds m_mutex. An empty text prints nothing in readable mode, yet the event still
// reaches the log; the folding code and Error rely on that. The event is taken by value because
// its values are moved out into the stamped copy.
void Console::emit(Event event, const std::string& text, bool stamped_text) {
    // Read once, so the readable line and the logged event carry the same time.
    const eventclock::TimePoint now = m_clock();
    Event stamped;
    for (auto it = event.begin(); it != event.end(); ++it) {
        stamped[it.key()] = std::move(it.value());
        // The ordered object keeps the order of insertion, so adding the time here puts it right
        // behind "event". An event without that key would get no time.
        if (it.key() == "event") stamped["time"] = eventclock::IsoStamp(now);
    }
    const std::string line = platform::event_json(stamped);
    if (m_json) m_out << line << '\n';
    else if (!text.empty() && stamped_text) m_out << eventclock::ReadableStamp(now) << ' ' << text << '\n';
    else if (!text.empty()) m_out << text << '\n';
    m_out.flush();
    if (m_log) m_log->Write(line);
}

// Variables and channels share m_last; the leading '#' of a channel key keeps them apart. With
// m_allWrites the answer is true for a repeat as well.
bool Console::changed(const std::string& key, const std::string& shown) {
    auto it = m_last.find(key);
    if (it != m_last.end() && it->second == shown && !m_allWrites) return false;
    m_last[key] = shown;
    return true;
}

void Console::Host(const std::string& call, long long result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    json e{{"event", "host"}, {"call", call}, {"result", result}};
    add_meaning(e, result, ResultSource::Call);
    emit(std::move(e), "[host] " + call + " -> " + with_meaning(result, ResultSource::Call));
}

// Say a text returns 0 three times and then 5. The first call prints its line and the next two
// raise hidden to 2. The fourth prints the "×2" line for result 0, then its own line, and the fold
// starts again with result 5 and nothing hidden. A call with fold false prints its line and leaves
// the stored fold alone.
void Console::Command(const std::string& text, int result, bool fold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    json e{{"event", "command"}, {"text", text}, {"result", result}};
    add_meaning(e, result, ResultSource::Command);
    const std::string line = "[cmd] " + text + " -> " + with_meaning(result, ResultSource::Command);
    // Only the readable lines fold: a script reading JSON counts every call.
    if (!m_json && fold && !m_allWrites) {
        auto it = m_folds.find(text);
        if (it != m_folds.end() && it->second.result == result) {
            ++it->second.hidden;
            // Readable mode is certain here, so the empty text sends the event to the log alone.
            if (m_log) emit(std::move(e), std::string());
            return;
        }
        // The result changed: the repeats of the old one must be shown before the entry is
        // overwritten below, or their count would be lost.
        if (it != m_folds.end()) {
            show_folded(text, it->second);
        } else if (m_folds.size() >= kMaxFolds) {
            // A script may build a new text for every call: the folds kept
            // are bounded, a host runs for days.
            flush_folds();
            // Safe to drop the entries at this point, since flush_folds has just printed their
            // hidden counts. A text seen again later prints in full once more.
            m_folds.clear();
        }
        m_folds[text] = Fold{result, 0};
    }
    emit(std::move(e), line);
}

// Writes to m_out directly instead of through emit, because each repeat was logged when it
// happened. The time shown is that of the summary, not of the repeats.
void Console::show_folded(const std::string& text, Fold& fold) {
    if (fold.hidden == 0) return;
    m_out << eventclock::ReadableStamp(m_clock()) << " [cmd] " << text << " -> "
          << with_meaning(fold.result, ResultSource::Command) << " … ×" << fold.hidden << '\n';
    // Without this reset the next flush would report the same repeats again.
    fold.hidden = 0;
}

void Console::flush_folds() {
    for (auto& [text, fold] : m_folds) show_folded(text, fold);
}

void Console::Write(const std::string& key, const testhost::Value& whole) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A string of 1000 bytes is shown as its first 256 bytes and "... (1000 bytes)"; one of
    // exactly 256 is shown whole. The cut counts bytes, so it can fall inside a multi-byte
    // character.
    const bool cut = whole.type == DT_STRING && whole.s.size() > kShownValueBytes;
    testhost::Value value = whole;
    if (cut) value.s.resize(kShownValueBytes);
    const std::string length = std::to_string(whole.s.size());
    const std::string shown = value_text(value) + (cut ? "... (" + length + " bytes)" : "");
    // Two long values that differ past the cut are still two changes.
    if (!changed(key, cut ? shown + std::to_string(std::hash<std::string>{}(whole.s)) : shown)) return;
    const bool channel = !key.empty() && key[0] == '#';
    if (channel) {
        // Skips the '#', so "#12" gives 12; a key with no digits after it gives 0.
        const int number = std::atoi(key.c_str() + 1);
        json e{{"event", "channel"}, {"channel", number}, {"value", value_json(value)}};
        // The size of the whole value, present just when the value in the event was cut.
        if (cut) e["length"] = whole.s.size();
        emit(std::move(e), "[chan] " + std::to_string(number) + " = " + shown);
    } else {
        json e{{"event", "var"}, {"name", key}, {"value", value_json(value)}};
        if (cut) e["length"] = whole.s.size();
        // The exact bytes, when the value shown is not them.
        if (value.type == DT_STRING && textdecode::Decode(value.s).encoding != textdecode::Encoding::Ascii)
            e["raw"] = textescape::EscapeBytes(value.s);
        if (m_foldVarsSeconds > 0 && !m_json) {
            // When the map is full, names already in it are still updated; a new name gets no
            // entry of its own.
            if (m_varFolds.size() < kMaxFolds || m_varFolds.count(key)) {
                VarFold& fold = m_varFolds[key];
                fold.shown = shown;
                fold.number = value.type != DT_STRING;
                ++fold.changes;
            }
            // Counted outside the limit above, so the total in the summary includes changes whose
            // names were not kept.
            ++m_varChanges;
            emit(std::move(e), std::string());
            return;
        }
        emit(std::move(e), "[var] " + key + " = " + shown);
    }
}

void Console::Tick() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_foldVarsSeconds <= 0 || m_json) return;
    const eventclock::TimePoint now = m_clock();
    // The first call starts the interval and shows nothing. With 5 seconds and calls at 0, 3 and
    // 5, the summary comes at 5.
    if (!m_varsStarted) {
        m_varsStarted = true;
        m_varsShown = now;
        return;
    }
    if (now - m_varsShown < std::chrono::duration<double>(m_foldVarsSeconds)) return;
    show_variables(now);
}

void Console::show_variables(eventclock::TimePoint now) {
    // Set before the check for changes, so a quiet interval also starts a new one and the next
    // change waits for its end.
    m_varsShown = now;
    if (m_varChanges == 0) return;
    // Numbers with their latest value; texts (frames, segments) by name and count.
    std::string line = "[vars] " + std::to_string(m_varChanges) + " change" + (m_varChanges == 1 ? "" : "s") + ":";
    std::size_t listed = 0;
    for (const auto& [name, fold] : m_varFolds) {
        // With 30 names, the first 24 are listed and the 25th pass ends the line with "(6 more)".
        if (++listed > kMaxVarsListed) {
            line += " … (" + std::to_string(m_varFolds.size() - kMaxVarsListed) + " more)";
            break;
        }
        line += std::string(listed > 1 ? ", " : " ") + name +
                (fold.number ? " = " + fold.shown : " ×" + std::to_string(fold.changes));
    }
    // Bypasses emit: Write has already sent each of these changes to the log.
    m_out << eventclock::ReadableStamp(now) << ' ' << line << '\n' << std::flush;
    m_varFolds.clear();
    m_varChanges = 0;
}

// The length must not be negative, since the cast would turn it into a huge size. Zero bytes
// inside the data are kept, as the string is built from pointer and length.
void Console::LinkWrite(const unsigned char* bytes, int length, bool ok) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string raw(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    // "bytes" is exact; the readable line shows the GB18030 text decoded.
    emit({{"event", "write"}, {"bytes", textescape::EscapeBytes(raw)}, {"length", length}, {"ok", ok}},
         std::string("[write] ") + (ok ? "" : "(failed) ") + textdecode::DisplayText(raw));
}

void Console::Link(bool connected, const std::string& peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const char* state = connected ? "connected" : "disconnected";
    emit({{"event", "link"}, {"state", state}, {"peer", peer}}, std::string("[link] ") + state + " " + peer);
}

void Console::Delivered(const std::string& piece, bool isFrame, const std::string& garbageReason, bool decodeValid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!isFrame) {
        // At most 512 bytes are shown, while "length" gives the full size of the piece.
        const std::string raw = textescape::EscapeBytes(piece.substr(0, 512));
        emit({{"event", "skipped"}, {"length", piece.size()}, {"raw", raw}, {"reason", garbageReason}},
             "[link] skipped " + std::to_string(piece.size()) + " bytes (" + garbageReason + "): " + raw);
        return;
    }
    const hjcodes::CodeTable& codes = hjcodes::CodeTable::Builtin();
    const framedesc::FrameDescription d = framedesc::Describe(piece, codes);
    const bool ok = d.check.verdict == platform::Verdict::Ok;
    // A rejected frame is reported whatever decodeValid says; a good one just on request.
    if (ok && !decodeValid) return;
    json e{{"event", ok ? "received" : "rejected"}};
    // Must come before the text is built: the readable lines below are made from the fields this
    // puts into the event.
    framedesc::AddFrameJson(piece, d, codes, e);
    std::string text;
    if (ok) {
        text = "[link] received frame " + framedesc::FrameText(e);
    } else {
        text = "[link] rejected frame: " + verdict_words(e["verdict"].get<std::string>()) + " (" + d.check.reason +
               "), " + std::to_string(piece.size()) + " bytes\n        raw: " + e["raw"].get<std::string>();
    }
    emit(std::move(e), text);
}

void Console::Collect(int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_haveCollect lets the first result through even if it is 0, the value m_lastCollect starts
    // with. A hidden repeat is not logged either.
    if (m_haveCollect && m_lastCollect == result && !m_allWrites) return;
    m_haveCollect = true;
    m_lastCollect = result;
    json e{{"event", "collect"}, {"result", result}};
    add_meaning(e, result, ResultSource::Collect);
    emit(std::move(e), "[collect] " + with_meaning(result, ResultSource::Collect));
}

void Console::Check(const std::string& severity, const std::string& file, int line, const std::string& message,
                    const std::string& snippet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    json e{{"event", "check"}, {"severity", severity}, {"file", file}};
    // Added between "file" and "message" because the ordered object writes keys in the order they
    // were set.
    if (line > 0) e["line"] = line;
    e["message"] = message;
    std::string text =
        "[check] " + file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + severity + ": " + message;
    if (!snippet.empty()) {
        e["snippet"] = snippet;
        for (std::size_t at = 0; at < snippet.size();) {
            // Without a further newline, find returns npos and min ends the piece at the end of
            // the snippet. For "a\n" the next start equals the size, so a final newline adds no
            // blank line.
            const std::size_t end = std::min(snippet.find('\n', at), snippet.size());
            text += "\n        " + snippet.substr(at, end - at);
            at = end + 1;
        }
    }
    emit(std::move(e), text);
}

void Console::Info(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Readable: an answer to a typed line, shown as it is; logged as an event.
    emit({{"event", "info"}, {"text", text}}, text, false);
}

void Console::Script(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shares the "info" event with answers to typed lines; the prefix inside the text tells them
    // apart.
    emit({{"event", "info"}, {"text", "[script] " + text}}, "[script] " + text);
}

void Console::Error(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Readable output shows errors on stderr only.
    emit({{"event", "error"}, {"message", message}}, std::string());
    // Written in JSON mode too, in addition to the event on m_out.
    m_err << "vantrel-host: " << eventclock::ReadableStamp(m_clock()) << ' ' << message << '\n';
    m_err.flush();
}

void Console::Stop(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Held-back repeats and variable changes are printed before the stop line, without waiting for
    // the interval to pass.
    if (!m_json) flush_folds();
    if (m_foldVarsSeconds > 0 && !m_json) show_variables(m_clock());
    emit({{"event", "stop"}, {"reason", reason}}, "[host] stopped (" + reason + ")");
}

}  // namespace hostrt
