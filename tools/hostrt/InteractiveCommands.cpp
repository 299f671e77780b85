/*
 * Turns one typed line into a device command, a look at the project's variables, a change to one
 * of them, or a request to quit. handle_line trims the line, tests for a device command first and
 * only then splits off the first word. Device commands go through HostRuntime, while get, set and
 * vars work directly on the database. Bad input is reported on the console and still counts as
 * Done; just quit and exit end the session.
 */
#include "tools/hostrt/InteractiveCommands.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/common/TextDecode.h"
#include "tools/hostrt/SecretMask.h"

namespace vantrel::host {

namespace {

const char* const kHelp =
    "device command, e.g. GetData(Frame,Left)   run it through DevIOCtrl\n"
    "get NAME                                   show a host variable\n"
    "set NAME VALUE                             set a host variable\n"
    "vars                                       list the project's variables\n"
    "help                                       this list\n"
    "quit                                       stop cleanly";

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

const char* type_name(DATATYPE t) {
    return t == DT_INT ? "int" : t == DT_DOUBLE ? "double" : t == DT_STRING ? "string" : "untyped";
}

// A key shows only whether it is there.
std::string show(const std::string& name, const standin::Value& v, bool secret) {
    std::ostringstream out;
    out << name << " (" << type_name(v.type) << ") = ";
    // An empty string is shown as empty even for a secret, so the user can tell that no key is
    // set; anything else is replaced by the mask.
    if (secret) out << (v.type == DT_STRING && v.s.empty() ? "\"\"" : SecretMask::kHidden);
    else if (v.type == DT_INT) out << v.i;
    else if (v.type == DT_DOUBLE) out << v.d;
    else out << '"' << common::display_text(v.s) << '"';
    return out.str();
}

void set_variable(const std::string& name, const std::string& text, standin::InMemoryRtdb& db, Console& console) {
    if (!db.Has(name)) {
        console.error("no host variable " + name);
        return;
    }
    const DATATYPE type = db.Get(name).type;
    // The error messages below repeat what was typed, and a mistyped secret must not appear there
    // either.
    const std::string shown = console.is_secret(name) ? SecretMask::kHidden : text;
    char* end = nullptr;
    errno = 0;
    int rc = -1;
    if (type == DT_INT) {
        const long v = std::strtol(text.c_str(), &end, 10);
        // Empty text needs its own test, since strtol then stops at the terminator and returns 0
        // as if all were read. "12x" fails because end points at the x. 3000000000 fits a 64-bit
        // long and is caught by the limits; where long has 32 bits, ERANGE catches it.
        if (text.empty() || *end != '\0' || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) {
            console.error("not a 32-bit integer: " + shown);
            return;
        }
        rc = db.SetValueByName(name.c_str(), static_cast<int>(v));
    } else if (type == DT_DOUBLE) {
        const double v = std::strtod(text.c_str(), &end);
        // strtod also accepts "inf" and "nan" and turns 1e999 into infinity; isfinite keeps these
        // out of the database.
        if (text.empty() || *end != '\0' || !std::isfinite(v)) {
            console.error("not a number: " + shown);
            return;
        }
        rc = db.SetValueByName(name.c_str(), v);
    } else {
        std::string value = text;
        rc = db.SetValueByName(name.c_str(), value);
    }
    if (rc != 0) console.error("the database refused " + name + " (" + std::to_string(rc) + ")");
}

}  // namespace

bool is_device_command_line(const std::string& line) { return line.find('(') != std::string::npos; }

LineOutcome handle_line(const std::string& raw, const Project& project, standin::InMemoryRtdb& db, HostRuntime& runtime,
                        Console& console) {
    const std::string line = trim(raw);
    if (line.empty()) return LineOutcome::Done;
    // Comes before the words are looked at, so a set whose value contains "(" is sent to the
    // driver as well.
    if (is_device_command_line(line)) {
        runtime.command(line, false);
        return LineOutcome::Done;
    }
    const auto space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trim(line.substr(space + 1));
    if (word == "quit" || word == "exit") return LineOutcome::Quit;
    if (word == "help") {
        console.info(kHelp);
    } else if (word == "vars") {
        for (const Variable& v : project.variables)
            console.info(show(v.name, db.Get(v.name), console.is_secret(v.name)));
    } else if (word == "get" && !rest.empty()) {
        if (db.Has(rest)) console.info(show(rest, db.Get(rest), console.is_secret(rest)));
        else console.error("no host variable " + rest);
    } else if (word == "set" && !rest.empty()) {
        // Only the first blank separates name and value: "MSG  a b" gives the name MSG and the
        // value " a b". With no blank the value is empty, which a string variable takes and a
        // numeric one refuses.
        const auto gap = rest.find(' ');
        const std::string name = rest.substr(0, gap);
        // A string value keeps its inner blanks; an empty one is allowed.
        const std::string value = gap == std::string::npos ? "" : rest.substr(gap + 1);
        set_variable(name, value, db, console);
    } else {
        console.error("unknown input \"" + line + "\"; type help");
    }
    return LineOutcome::Done;
}

}  // namespace vantrel::host
