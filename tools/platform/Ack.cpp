#include "tools/platform/Ack.h"

#include <cstdlib>

namespace platform {

bool ack_segment(const DecodedSegment& request, std::string& reply) {
    const std::string* flag = find_item(request.fields, "Flag");
    if (flag == nullptr || flag->empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(flag->c_str(), &end, 10);
    if (end == flag->c_str() || *end != '\0' || (value & 1) == 0) return false;
    reply = reply_segment(request, "9014");
    return true;
}

std::string reply_segment(const DecodedSegment& request, const char* cn) {
    const std::string* qn = find_item(request.fields, "QN");
    const std::string* pw = find_item(request.fields, "PW");
    const std::string* mn = find_item(request.fields, "MN");
    return "QN=" + (qn ? *qn : std::string()) + ";ST=91;CN=" + cn + ";PW=" + (pw ? *pw : std::string()) +
           ";MN=" + (mn ? *mn : std::string()) + ";Flag=4;CP=&&&&";
}

}  // namespace platform
