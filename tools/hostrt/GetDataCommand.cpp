#include "tools/hostrt/GetDataCommand.h"

#include <cctype>

#include "hj212/commands/Split.h"
#include "host/IDevRtdbCtrl.h"
#include "hostbridge/ResultCodes.h"

namespace vantrel::host {

namespace {

bool is_get_data(const std::string& name) {
    static const char wanted[] = "getdata";
    if (name.size() != sizeof wanted - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
    return true;
}

}  // namespace

bool frame_taken_by(const std::string& command, int result, IDevRtdbCtrl& db) {
    if (result != 0 && result != kNotWritten) return false;
    // Cut as the driver's dispatcher cuts it.
    const std::size_t open = command.find('(');
    const std::size_t close = command.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    if (!is_get_data(HJ::trim_blanks(command.substr(0, open)))) return false;
    const std::vector<std::string> args = HJ::split(HJ::trim_blanks(command.substr(open + 1, close - open - 1)), ",");
    if (args.size() != 2) return false;
    if (result == kNotWritten) return true;
    // Left as the project declared it: the driver writes the count to an
    // integer or a real variable alike.
    int left = -1;
    if (db.GetValueByName(args[1].c_str(), left) == 0) return left >= 0;
    double real = -1;
    return db.GetValueByName(args[1].c_str(), real) == 0 && real >= 0;
}

}  // namespace vantrel::host
