/*
 * Recovers the key a device command set by parsing its text, then asking the database whether its
 * second argument reads 0 and whether its first is a variable or the key itself.
 */
#include "tools/hostrt/SetKeyCommand.h"

#include <cctype>

#include "hj212/commands/Split.h"
#include "host/IDevRtdbCtrl.h"

namespace vantrel::host {

namespace {

bool is_set_key(const std::string& name) {
    static const char wanted[] = "setkey";
    // sizeof counts the terminating NUL, so this compares with 6; equal lengths also keep the loop
    // inside wanted.
    if (name.size() != sizeof wanted - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
    return true;
}

}  // namespace

bool key_set_by(const std::string& command, IDevRtdbCtrl& db, std::string& key_text) {
    const std::size_t open = command.find('(');
    const std::size_t close = command.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    if (!is_set_key(HJ::trim_blanks(command.substr(0, open)))) return false;
    const std::vector<std::string> args = HJ::split(HJ::trim_blanks(command.substr(open + 1, close - open - 1)), ",");
    if (args.size() != 2) return false;
    int ok = -1;
    DATATYPE type = 0;
    // Tested before key_text is written, so a command the driver refused leaves the caller's
    // string untouched.
    if (db.GetValueTypeByName(args[1].c_str(), type) != 0 || db.GetValueByName(args[1].c_str(), ok) != 0 || ok != 0)
        return false;
    if (db.GetValueTypeByName(args[0].c_str(), type) != 0) {
        key_text = args[0];  // no host variable: the argument is the key
        return true;
    }
    return db.GetValueByName(args[0].c_str(), key_text) == 0;
}

}  // namespace vantrel::host
