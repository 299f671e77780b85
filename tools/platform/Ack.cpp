#include "tools/platform/Ack.h"

#include <cstdlib>

namespace platform {

bool ack_segment(const DecodedSegment& request, std::string& reply, std::string* unanswered) {
    const std::string* flag = find_item(request.fields, "Flag");
    if (flag == nullptr || flag->empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(flag->c_str(), &end, 10);
    if (end == flag->c_str() || *end != '\0' || (value & 1) == 0) return false;
    const std::string* qn = find_item(request.fields, "QN");
    const std::string* pw = find_item(request.fields, "PW");
    const std::string* mn = find_item(request.fields, "MN");
    if (!qn || !mn) {
        // An answer with an empty QN or MN would name no request or station.
        if (unanswered)
            *unanswered = std::string("frame asks for an answer but has no ") + (!qn ? "QN" : "MN") + ": not answered";
        return false;
    }
    reply = "QN=" + *qn + ";ST=91;CN=9014;PW=" + (pw ? *pw : std::string()) + ";MN=" + *mn + ";Flag=4;CP=&&&&";
    return true;
}

}  // namespace platform
