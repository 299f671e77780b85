/*
 * Compares a project's device commands and templates with its variables and gives each finding a
 * line by searching the raw file text. CheckProjectFile loads and reads the file, then hands both
 * results to CheckProject, which examines timer periods on the JSON first and goes on only if the
 * project loaded. There a Checker takes the startup and timer commands through command(), which
 * also records the template variables that templates() examines afterwards, so that order matters.
 * Findings collect in one vector; bad timer periods and load failures are errors, the rest are
 * warnings.
 */
#include "tools/host/ProjectCheck.h"

#include <cctype>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/common/CodeTable.h"
#include "tools/common/FieldWarnings.h"
#include "tools/common/RegularFile.h"

namespace hostrt {

namespace {

using nlohmann::json;

int line_at(const std::string& text, std::size_t offset) {
    if (offset == std::string::npos) return 0;
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

// The offset of the nth (from 0) member named key: "key" then ':'.
std::size_t nth_member(const std::string& text, const std::string& key, int nth) {
    // dump() adds the quotes and JSON escapes, so the search matches the key as it stands in JSON
    // text, not bare letters inside other words.
    const std::string quoted = json(key).dump();
    for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) {
        std::size_t after = at + quoted.size();
        while (after < text.size() &&
               (text[after] == ' ' || text[after] == '\t' || text[after] == '\r' || text[after] == '\n'))
            ++after;
        // nth-- runs only when a colon follows, so a string value equal to the key is passed over
        // without using up the count.
        if (after < text.size() && text[after] == ':' && nth-- == 0) return at;
    }
    return std::string::npos;
}

// The line of a string value as the file writes it (first occurrence).
int line_of_string(const std::string& text, const std::string& value) {
    return line_at(text, text.find(json(value).dump()));
}

// The line of the variable's "name" member.
int line_of_variable(const std::string& text, const std::string& name) {
    const std::string quoted = json(name).dump();
    // Ends because nth_member returns npos once the "name" members run out; the first occurrence
    // of the string anywhere then supplies the line.
    for (int nth = 0;; ++nth) {
        const std::size_t at = nth_member(text, "name", nth);
        if (at == std::string::npos) return line_of_string(text, name);
        // The quoted key holds no colon, so the first one after it is the member's own.
        std::size_t value = text.find(':', at) + 1;
        while (value < text.size() &&
               (text[value] == ' ' || text[value] == '\t' || text[value] == '\r' || text[value] == '\n'))
            ++value;
        if (text.compare(value, quoted.size(), quoted) == 0) return line_at(text, value);
    }
}

std::string trim_blanks(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The driver's split: pieces between separators, trimmed of blanks; empty
// stretches between separators give nothing.
std::vector<std::string> split(const std::string& text, const char* separators) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(separators, pos);
        if (end == std::string::npos) end = text.size();
        // A stretch of blanks is not empty here and yields an empty string that still counts: "a,
        // ,b" gives three pieces, "a,,b" gives two.
        if (end > pos) out.push_back(trim_blanks(text.substr(pos, end - pos)));
        // When no separator is left, end is text.size(), so this moves pos past it and ends the
        // loop.
        pos = end + 1;
    }
    return out;
}

// Looks like a name someone meant as a variable, not a literal value.
bool name_like(const std::string& s) {
    if (s.empty()) return false;
    // Bytes from 0x80 up pass as letters, so names with multibyte characters qualify. The unsigned
    // cast matters: isalpha and isalnum are undefined for negative values.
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
    return fieldcheck::IsDecimalNumber(s) || hjcodes::CodeTable::Builtin().Find(hjcodes::Kind::Flag, s) != nullptr;
}

// Argument rules of one device command. roles holds maxArgs letters, so any index below an
// accepted argument count stays inside it.
struct Role {
    const char* name;
    int minArgs;
    int maxArgs;
    const char* roles;  // per argument: i input (variable or literal), o output variable, k key (literal)
};

const Role kCommands[] = {
    {"MakeProtocol", 2, 2, "io"}, {"Send", 2, 3, "ioo"},   {"GetValue", 4, 4, "ikoo"},
    {"GetQueueSize", 1, 1, "o"},  {"GetData", 2, 2, "oo"},
};

// Ignores case, so "send(a, b)" is checked by the rules of Send.
bool same_name(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

// Holds references to the text and the project, so both must outlive it. Variable names are
// gathered once, up front, because both checks look them up repeatedly.
class Checker {
public:
    Checker(const std::string& text, const Project& project) : m_text(text), m_project(project) {
        for (const Variable& v : project.variables) m_names.insert(v.name);
    }

    void command(const std::string& command, std::vector<Finding>& out) {
        // Searches for the whole command string, so a command written twice is reported at its
        // first place both times.
        const int line = line_of_string(m_text, command);
        // The arguments end at the first closing parenthesis; whatever follows it is not examined.
        const std::size_t open = command.find('('), close = command.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            out.push_back({false, line, "command " + command + " is not Name(arguments): the driver answers 5"});
            return;
        }
        const std::string name = trim_blanks(command.substr(0, open));
        const std::vector<std::string> args = split(trim_blanks(command.substr(open + 1, close - open - 1)), ",");
        const Role* role = nullptr;
        for (const Role& r : kCommands)
            if (same_name(name, r.name)) role = &r;
        if (!role) {
            out.push_back(
                {false, line, "command " + command + ": " + name + " is no device command: the driver answers 5"});
            return;
        }
        const int count = static_cast<int>(args.size());
        // Returning here protects the code below: roles[i] needs count within maxArgs, and args[0]
        // needs at least one argument.
        if (count < role->minArgs || count > role->maxArgs) {
            out.push_back({false, line,
                           "command " + command + ": " + std::to_string(count) + " arguments, the driver answers 5"});
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::string& arg = args[static_cast<std::size_t>(i)];
            // A defined variable is accepted in every role. Otherwise an output is always
            // reported, an input only if it looks like a name, and a key not at all: with r
            // defined, Send(12, r) draws no warning.
            if (m_names.count(arg) != 0) continue;
            if (role->roles[i] == 'o')
                out.push_back({false, line,
                               "command " + command + " names " + arg +
                                   ", which the project does not define: that result is lost"});
            else if (role->roles[i] == 'i' && name_like(arg))
                out.push_back({false, line,
                               "command " + command + " names " + arg +
                                   ", which the project does not define: it is used as literal text"});
        }
        // Only a first argument that is a variable has text for templates() to examine.
        if (same_name(name, "MakeProtocol") && m_names.count(args[0]) != 0) m_templates.insert(args[0]);
    }

    void templates(std::vector<Finding>& out) {
        for (const Variable& v : m_project.variables) {
            if (m_templates.count(v.name) == 0 || v.type != DT_STRING) continue;
            const int line = line_of_variable(m_text, v.name);
            // "id=temp;len=2" gives the items "id=temp" and "len=2". An item without "=" has one
            // part and is not checked.
            for (const std::string& item : split(v.textValue, ",;")) {
                const std::vector<std::string> parts = split(item, "=");
                if (parts.size() == 2) {
                    const std::string& name = parts[1];
                    const bool defined = m_names.count(name) != 0;
                    // A data flag can be spelled like a name, so literal_like must rule it out
                    // before the name is reported as undefined.
                    if (!defined && name_like(name) && !literal_like(name))
                        out.push_back({false, line,
                                       "template " + v.name + ": " + name +
                                           " is not a variable of the project; it is sent as written"});
                    // The opposite case: the text reads as a literal, but a variable of that name
                    // exists and wins.
                    if (defined && literal_like(name))
                        out.push_back({false, line,
                                       "template " + v.name + ": the literal " + name +
                                           " is also a variable name; the filler puts that variable's value there"});
                } else if (parts.size() > 2) {
                    // "a=b=c" has three parts; b and c are looked up, while the part before the
                    // first "=" is skipped. "a==b" has two, since split drops the empty stretch.
                    for (std::size_t p = 1; p < parts.size(); ++p)
                        if (m_names.count(parts[p]) != 0)
                            out.push_back({false, line,
                                           "template " + v.name + ": item " + item + " has " +
                                               std::to_string(parts.size()) + " parts, so " + parts[p] +
                                               " is not filled in"});
                }
            }
        }
    }

private:
    const std::string& m_text;
    const Project& m_project;
    std::set<std::string> m_names;
    std::set<std::string> m_templates;
};

// What the loader refuses, found on the JSON itself so that it has a line.
void check_timer_periods(const std::string& text, std::vector<Finding>& out) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception&) {
        // Only json exceptions are swallowed here, and no finding is added, so CheckProject still
        // reports the load error.
        return;  // the loader reports it
    }
    const json* timers = nullptr;
    if (root.is_object() && root.contains("script") && root["script"].is_object() && root["script"].contains("timers"))
        timers = &root["script"]["timers"];
    if (!timers || !timers->is_array()) return;
    int nth = 0;
    for (std::size_t i = 0; i < timers->size(); ++i) {
        const json& t = (*timers)[i];
        if (!t.is_object() || !t.contains("every_ms")) continue;
        const json& period = t["every_ms"];
        // nth advances only for timers that have the member, unlike i: if timer 0 lacks every_ms,
        // timer 1 uses the first occurrence in the text.
        const int line = line_at(text, nth_member(text, "every_ms", nth++));
        // Zero and negative numbers are reported, whole or fractional; a period that is not a
        // number draws no finding here.
        if (period.is_number() && period.get<double>() <= 0)
            out.push_back({true, line,
                           "timer " + std::to_string(i) + " has the period " + period.dump() +
                               " ms: a timer needs a positive period"});
    }
}

}  // namespace

std::vector<Finding> CheckProject(const std::string& text, const Project* project, const std::string& loadError) {
    std::vector<Finding> out;
    // Runs before the null check, so a project refused for its timer period still gets a finding
    // with a line.
    check_timer_periods(text, out);
    if (!project) {
        // A timer period already named is the loader's complaint too.
        if (out.empty() || loadError.find("every_ms") == std::string::npos) out.push_back({true, 0, loadError});
        return out;
    }
    Checker checker(text, *project);
    for (const std::string& c : project->startup) checker.command(c, out);
    for (const Timer& t : project->timers)
        for (const std::string& c : t.commands) checker.command(c, out);
    // Must follow all the commands, since a later MakeProtocol may still add a template.
    checker.templates(out);
    for (std::size_t i = 0; i < project->channels.size(); ++i) {
        const Channel& c = project->channels[i];
        if (c.channel == 0 && c.collect == 3)
            out.push_back({false, line_at(text, nth_member(text, "channel", static_cast<int>(i))),
                           "channel 0 has collect code 3: the collection cycle overwrites the frame count"});
    }
    return out;
}

std::vector<Finding> CheckProjectFile(const std::string& path, Project& project, bool& loaded) {
    // Set before the attempt and raised only after LoadProject returns, so a throw leaves it
    // false.
    loaded = false;
    std::string error;
    try {
        project = LoadProject(path);
        loaded = true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Read the way the loader reads: a FIFO or a device is refused, not
    // waited on, and the loader's error already says why.
    constexpr std::size_t kMaxText = 4 * 1024 * 1024;
    std::string text;
    std::string readError;
    if (!toolfiles::ReadRegularFile(path, kMaxText, text, readError)) text.clear();
    // project may hold earlier contents after a failed load, so loaded decides whether it is
    // passed on.
    return CheckProject(text, loaded ? &project : nullptr, error);
}

}  // namespace hostrt
