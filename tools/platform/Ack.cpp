#include "tools/platform/Ack.h"

#include <cstdlib>

namespace platform {

bool ack_segment(const DecodedSegment& request, std::string& reply) {
    const std::string* flag = find_item(request.fields, "Flag");
    if (flag == nullptr || flag->empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(flag->c_str(), &end, 10);
    if (end == flag->c_str() || *end != '\0' || (value & 1) == 0) return false;
    const std::string* qn = find_item(request.fields, "QN");
    const std::string* pw = find_item(request.fields, "PW");
    const std::string* mn = find_item(request.fields, "MN");
    reply = "QN=" + (qn ? *qn : std::string()) + ";ST=91;CN=9014;PW=" + (pw ? *pw : std::string()) +
            ";MN=" + (mn ? *mn : std::string()) + ";Flag=4;CP=&&&&";
    return true;
}

}  // namespace platform
