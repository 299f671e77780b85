#include "tools/hostrt/ProjectCheck.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "hj212/commands/Split.h"
#include "tools/common/CodeTable.h"
#include "tools/common/FieldWarnings.h"
#include "tools/hostrt/ScriptCheck.h"

namespace vantrel::host {

namespace {

using HJ::split;
using HJ::trim_blanks;
using nlohmann::json;
using nlohmann::ordered_json;

// The offset of the first character at or after `at` that is no JSON blank.
std::size_t past_blanks(const std::string& text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    return at;
}

// Where the strings and members of the project text are, found in one pass:
// a finding's line then costs no pass of its own over a file of up to 4 MiB.
// Strings are keyed as the file writes them, quotes included.
class TextIndex {
public:
    explicit TextIndex(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') _newlines.push_back(i);
        const std::string_view all(text);
        std::string_view member;  // the key just read, while its value comes
        std::size_t value = 0;    // where that value starts
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] != '"') continue;
            std::size_t close = at + 1;
            while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
            if (close >= text.size()) break;
            const std::string_view token = all.substr(at, close + 1 - at);
            _strings.emplace(token, at);
            if (member == "\"name\"" && value == at) _names.emplace(token, at);
            member = {};
            const std::size_t after = past_blanks(text, close + 1);
            if (after < text.size() && text[after] == ':') {
                _members[token].push_back(at);
                member = token;
                value = past_blanks(text, after + 1);
            }
            at = close;
        }
    }

    // 1 for the first line; 0 for npos.
    int line_at(std::size_t offset) const {
        if (offset == std::string::npos) return 0;
        return 1 + static_cast<int>(std::lower_bound(_newlines.begin(), _newlines.end(), offset) - _newlines.begin());
    }
    // The nth (from 0) member named key: "key" then ':'.
    std::size_t member(const std::string& key, int nth) const {
        const auto it = _members.find(json(key).dump());
        if (it == _members.end() || nth < 0 || static_cast<std::size_t>(nth) >= it->second.size())
            return std::string::npos;
        return it->second[static_cast<std::size_t>(nth)];
    }
    // The line of a string value as the file writes it (first occurrence).
    int line_of_string(const std::string& value) const { return line_at(first(_strings, value)); }
    // The line of the variable's "name" member.
    int line_of_variable(const std::string& name) const {
        const std::size_t at = first(_names, name);
        return at == std::string::npos ? line_of_string(name) : line_at(at);
    }

private:
    using Offsets = std::unordered_map<std::string_view, std::size_t>;
    static std::size_t first(const Offsets& offsets, const std::string& value) {
        const std::string quoted = json(value).dump();
        const auto it = offsets.find(quoted);
        return it == offsets.end() ? std::string::npos : it->second;
    }

    std::vector<std::size_t> _newlines;
    Offsets _strings;  // the first offset of each string
    Offsets _names;    // the first offset of each value of a "name" member
    std::unordered_map<std::string_view, std::vector<std::size_t>> _members;
};

// Looks like a name someone meant as a variable, not a literal value.
bool name_like(const std::string& s) {
    if (s.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(s[0]);
    if (!(std::isalpha(first) || first == '_' || first >= 0x80)) return false;
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!(std::isalnum(c) || c == '_' || c >= 0x80)) return false;
    }
    return true;
}

// Looks like a value meant literally: a number or a data flag.
bool literal_like(const std::string& s) {
    return common::is_decimal_number(s) || common::CodeTable::builtin().find(common::Kind::Flag, s) != nullptr;
}

struct Role {
    const char* name;
    int min_args;
    int max_args;
    const char* roles;  // per argument: i input (variable or literal), o output variable, k key (literal)
    const char* types;  // per argument: the type an output variable takes (s string, i int), - for an input
};

const Role kCommands[] = {
    {"MakeProtocol", 2, 2, "io", "-s"},
    {"Send", 2, 3, "ioo", "-ii"},
    {"GetValue", 4, 4, "ikoo", "--si"},
    {"GetQueueSize", 1, 1, "o", "i"},
    {"GetData", 2, 2, "oo", "si"},
    // The settings of an HJ 212-2025 station: key, wire encoding, encrypted commands.
    {"SetKey", 2, 2, "io", "-i"},
    {"SetEncoding", 2, 2, "io", "-i"},
    {"SetEncrypted", 2, 2, "io", "-i"},
};

bool same_name(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

class Checker {
public:
    Checker(const TextIndex& text, const Project& project) : _text(text), _project(project) {
        for (const Variable& v : project.variables) _names.insert(v.name);
    }

    // One command text at `line` of `file` (empty: the project file).
    // Outputs it names that the project lacks go to `unknownOutputs` with
    // the type they would take, when given.
    void command(const std::string& command, int line, const std::string& file, std::vector<Finding>& out,
                 std::vector<std::pair<std::string, const char*>>* unknown_outputs = nullptr) {
        const auto add = [&](bool error, const std::string& message) { out.push_back({error, line, message, file}); };
        const std::size_t open = command.find('('), close = command.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            add(true, "command " + command + " is not Name(arguments): the driver answers 5");
            return;
        }
        const std::string name = trim_blanks(command.substr(0, open));
        const std::vector<std::string> args = split(trim_blanks(command.substr(open + 1, close - open - 1)), ",");
        const Role* role = nullptr;
        for (const Role& r : kCommands)
            if (same_name(name, r.name)) role = &r;
        if (!role) {
            add(true, "command " + command + ": " + name + " is no device command: the driver answers 5");
            return;
        }
        const int count = static_cast<int>(args.size());
        if (count < role->min_args || count > role->max_args) {
            add(true, "command " + command + ": " + std::to_string(count) + " arguments, the driver answers 5");
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::string& arg = args[static_cast<std::size_t>(i)];
            if (_names.count(arg) != 0) continue;
            if (role->roles[i] == 'o') {
                add(false, "command " + command + " names " + arg +
                               ", which the project does not define: that result is lost");
                if (unknown_outputs && name_like(arg))
                    unknown_outputs->push_back({arg, role->types[i] == 'i' ? "int" : "string"});
            } else if (role->roles[i] == 'i' && name_like(arg)) {
                add(false, "command " + command + " names " + arg +
                               ", which the project does not define: it is used as literal text");
            }
        }
        if (same_name(name, "MakeProtocol") && _names.count(args[0]) != 0) _templates.insert(args[0]);
    }

    bool defines(const std::string& name) const { return _names.count(name) != 0; }
    // A name reported missing already: its commands are checked as if it were there.
    void assume(const std::string& name) { _names.insert(name); }

    void templates(std::vector<Finding>& out) {
        for (const Variable& v : _project.variables) {
            if (_templates.count(v.name) == 0 || v.type != DT_STRING) continue;
            const int line = _text.line_of_variable(v.name);
            for (const std::string& item : split(v.text_value, ",;")) {
                const std::vector<std::string> parts = split(item, "=");
                if (parts.size() == 2) {
                    const std::string& name = parts[1];
                    const bool defined = _names.count(name) != 0;
                    if (!defined && name_like(name) && !literal_like(name))
                        out.push_back({false, line,
                                       "template " + v.name + ": " + name +
                                           " is not a variable of the project; it is sent as written"});
                    if (defined && literal_like(name))
                        out.push_back({false, line,
                                       "template " + v.name + ": the literal " + name +
                                           " is also a variable name; the filler puts that variable's value there"});
                } else if (parts.size() > 2) {
                    for (std::size_t p = 1; p < parts.size(); ++p)
                        if (_names.count(parts[p]) != 0)
                            out.push_back({false, line,
                                           "template " + v.name + ": item " + item + " has " +
                                               std::to_string(parts.size()) + " parts, so " + parts[p] +
                                               " is not filled in"});
                }
            }
        }
    }

private:
    const TextIndex& _text;
    const Project& _project;
    std::set<std::string> _names;
    std::set<std::string> _templates;
};

// The variables the scripts use that the project lacks: one finding each
// where first used, then one with the JSON to paste into "variables".
class MissingVariables {
public:
    explicit MissingVariables(const Checker& checker) : _checker(checker) {}

    void add(const ScriptPlace& at, bool error, const std::string& message, const std::string& name, ordered_json decl,
             std::vector<Finding>& out) {
        if (_checker.defines(name) || !_seen.insert(name).second) return;
        out.push_back({error, at.line, message, at.file});
        _error = _error || error;
        _decls.push_back(std::move(decl));
    }
    // True when the name is new to the list: the caller reports it.
    bool add_silently(const std::string& name, ordered_json decl, bool error = true) {
        if (_checker.defines(name) || !_seen.insert(name).second) return false;
        _error = _error || error;
        _decls.push_back(std::move(decl));
        return true;
    }

    void summary(std::vector<Finding>& out) const {
        if (_decls.empty()) return;
        std::string snippet;
        for (std::size_t i = 0; i < _decls.size(); ++i)
            snippet += _decls[i].dump() + (i + 1 < _decls.size() ? ",\n" : "\n");
        out.push_back({_error, 0,
                       std::to_string(_decls.size()) + " variable" + (_decls.size() == 1 ? "" : "s") +
                           " the scripts use missing from the project; add to its \"variables\":",
                       "", snippet});
    }

    static ordered_json plain(const std::string& name, const char* type) {
        ordered_json v{{"name", name}, {"type", type}};
        v["value"] = std::string(type) == "string" ? ordered_json("") : ordered_json(0);
        return v;
    }

private:
    const Checker& _checker;
    std::set<std::string> _seen;
    std::vector<ordered_json> _decls;
    bool _error = false;
};

// "file:LINE: text" of the compiler as the text alone; the finding has the place.
std::string without_place(const std::string& message, const ScriptPlace& at) {
    const std::string prefix = at.file + ":" + std::to_string(at.line) + ": ";
    return at.line > 0 && message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

void check_script(const Project& project, Checker& checker, std::vector<Finding>& out) {
    const ScriptFacts facts = read_script(project.lua_script, project.script_path);
    for (const ScriptFacts::Problem& p : facts.problems) {
        Finding f{true, p.at.line, without_place(p.message, p.at), p.at.file};
        f.stops = p.compile;
        out.push_back(f);
    }
    MissingVariables missing(checker);
    // What a script declares it needs is said once, not again at each command naming it.
    // One finding per declaration (facts.needs holds each one's variables in a row).
    for (std::size_t i = 0; i < facts.needs.size();) {
        const ScriptFacts::Needed& first = facts.needs[i];
        std::string names;
        int count = 0;
        for (; i < facts.needs.size() && facts.needs[i].declared_in == first.declared_in &&
               facts.needs[i].at.file == first.at.file && facts.needs[i].at.line == first.at.line;
             ++i) {
            const std::string name = facts.needs[i].decl["name"].get<std::string>();
            if (missing.add_silently(name, facts.needs[i].decl)) {
                names += (count++ ? ", " : "") + name;
                checker.assume(name);
            }
        }
        if (count > 0)
            out.push_back({true, first.at.line,
                           "the included script needs " + std::to_string(count) + " variable" +
                               (count == 1 ? "" : "s") + " the project does not define (" + first.declared_in +
                               "): " + names,
                           first.at.file});
    }
    for (const ScriptFacts::Literal& c : facts.commands) {
        std::vector<std::pair<std::string, const char*>> outputs;
        checker.command(c.text, c.at.line, c.at.file, out, &outputs);
        for (const auto& o : outputs) missing.add_silently(o.first, MissingVariables::plain(o.first, o.second), false);
    }
    for (const ScriptFacts::Written& w : facts.writes)
        missing.add(w.at, true,
                    "set(\"" + w.text + "\") writes " + w.text + ", which the project does not define: the call fails",
                    w.text, MissingVariables::plain(w.text, w.type), out);
    for (const ScriptFacts::Literal& r : facts.reads)
        missing.add(r.at, false,
                    "get(\"" + r.text + "\") reads " + r.text + ", which the project does not define: it gives nil",
                    r.text, MissingVariables::plain(r.text, "string"), out);
    missing.summary(out);
}

// What the loader refuses, found on the JSON itself so that it has a line.
void check_timer_periods(const std::string& text, const TextIndex& index, std::vector<Finding>& out) {
    // A text that is no JSON is the loader's to report: parsed without
    // exceptions, as the loader has already thrown one for it.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) return;
    const json* timers = nullptr;
    if (root.is_object() && root.contains("script") && root["script"].is_object() && root["script"].contains("timers"))
        timers = &root["script"]["timers"];
    if (!timers || !timers->is_array()) return;
    int nth = 0;
    for (std::size_t i = 0; i < timers->size(); ++i) {
        const json& t = (*timers)[i];
        if (!t.is_object() || !t.contains("every_ms")) continue;
        const json& period = t["every_ms"];
        const int line = index.line_at(index.member("every_ms", nth++));
        if (period.is_number() && period.get<double>() <= 0)
            out.push_back({true, line,
                           "timer " + std::to_string(i) + " has the period " + period.dump() +
                               " ms: a timer needs a positive period"});
    }
}

}  // namespace

namespace {

void check_loaded(const TextIndex& index, const Project& project, std::vector<Finding>& out) {
    Checker checker(index, project);
    for (const std::string& c : project.startup) checker.command(c, index.line_of_string(c), "", out);
    for (const Timer& t : project.timers)
        for (const std::string& c : t.commands) checker.command(c, index.line_of_string(c), "", out);
    checker.templates(out);
    for (std::size_t i = 0; i < project.channels.size(); ++i) {
        const Channel& c = project.channels[i];
        if (c.channel == 0 && c.collect == 3)
            out.push_back({false, index.line_at(index.member("channel", static_cast<int>(i))),
                           "channel 0 has collect code 3: the collection cycle overwrites the frame count"});
    }
    if (!project.lua_script.empty()) check_script(project, checker, out);
}

// The project with a period the loader takes in each timer it refuses for
// its period, so that the rest is checked too; nullopt when it still does
// not load.
std::optional<Project> without_refused_timers(const std::string& text) {
    json root = json::parse(text, nullptr, false);
    if (!root.is_object() || !root.contains("script") || !root["script"].is_object() ||
        !root["script"].contains("timers") || !root["script"]["timers"].is_array())
        return std::nullopt;
    // Their commands are still checked: the period alone is what is refused.
    for (json& t : root["script"]["timers"])
        if (t.is_object() && t.contains("every_ms") && t["every_ms"].is_number() && t["every_ms"].get<double>() <= 0)
            t["every_ms"] = 1000;
    try {
        return parse_project(root.dump(), ".");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<Finding> check_project(const std::string& text, const Project* project, const std::string& load_error) {
    std::vector<Finding> out;
    const TextIndex index(text);
    check_timer_periods(text, index, out);
    if (project) {
        check_loaded(index, *project, out);
        return out;
    }
    const bool periods = !out.empty() && load_error.find("every_ms") != std::string::npos;
    // A timer period already named is the loader's complaint too.
    if (!periods) out.push_back({true, 0, load_error});
    for (Finding& f : out) f.stops = true;
    if (periods)
        if (const std::optional<Project> rest = without_refused_timers(text)) check_loaded(index, *rest, out);
    return out;
}

std::vector<Finding> check_project_file(const std::string& path, Project& project, bool& loaded) {
    loaded = false;
    // The text the loader read; when it could not read the file (a FIFO or
    // a device is refused, not waited on), its error says why.
    std::string text;
    std::string error;
    try {
        project = load_project(path, &text);
        loaded = true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return check_project(text, loaded ? &project : nullptr, error);
}

}  // namespace vantrel::host
