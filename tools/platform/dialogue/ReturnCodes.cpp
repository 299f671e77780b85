#include "tools/platform/dialogue/ReturnCodes.h"

namespace vantrel::platform {

std::string qn_rtn_meaning(int code) {
    switch (code) {
    case 1:
        return "ready";
    case 2:
        return "refused";
    case 3:
        return "PW wrong";
    case 4:
        return "MN wrong";
    case 5:
        return "ST wrong";
    case 6:
        return "Flag wrong";
    case 7:
        return "QN wrong";
    case 8:
        return "CN wrong";
    case 9:
        return "CRC wrong";
    case 100:
        return "unknown";
    default:
        return "code " + std::to_string(code) + " (not a QnRtn)";
    }
}

std::string exe_rtn_meaning(int code) {
    switch (code) {
    case 1:
        return "done";
    case 2:
        return "failed";
    case 3:
        return "condition wrong";
    case 4:
        return "communication time-out";
    case 5:
        return "busy";
    case 6:
        return "system fault";
    case 100:
        return "no data";
    default:
        return "code " + std::to_string(code) + " (not an ExeRtn)";
    }
}

}  // namespace vantrel::platform
