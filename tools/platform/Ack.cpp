/*
 * Builds the answer to a decoded frame by copying its QN, PW and MN into a fixed reply text.
 * ack_segment first decides whether the frame wants an answer and whether it can be addressed,
 * then leaves the text to reply_segment.
 */
#include "tools/platform/Ack.h"

#include <cstdlib>

namespace platform {

std::string unaddressable(const DecodedSegment& request) {
    // An answer with an empty QN or MN would name no request or station.
    if (find_item(request.fields, "QN") == nullptr) return "frame asks for an answer but has no QN: not answered";
    if (find_item(request.fields, "MN") == nullptr) return "frame asks for an answer but has no MN: not answered";
    return std::string();
}

bool ack_segment(const DecodedSegment& request, std::string& reply, std::string* unanswered) {
    const std::string* flag = find_item(request.fields, "Flag");
    if (flag == nullptr || flag->empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(flag->c_str(), &end, 10);
    // The whole Flag must be a decimal number with bit 0 set: "5" asks for an answer, while "4"
    // and "5x" do not.
    if (end == flag->c_str() || *end != '\0' || (value & 1) == 0) return false;
    const std::string reason = unaddressable(request);
    if (!reason.empty()) {
        if (unanswered) *unanswered = reason;
        return false;
    }
    reply = reply_segment(request, "9014");
    return true;
}

// A missing item becomes an empty value here, so callers that need an addressable reply check
// unaddressable() first.
std::string reply_segment(const DecodedSegment& request, const char* cn) {
    const std::string* qn = find_item(request.fields, "QN");
    const std::string* pw = find_item(request.fields, "PW");
    const std::string* mn = find_item(request.fields, "MN");
    return "QN=" + (qn ? *qn : std::string()) + ";ST=91;CN=" + cn + ";PW=" + (pw ? *pw : std::string()) +
           ";MN=" + (mn ? *mn : std::string()) + ";Flag=4;CP=&&&&";
}

}  // namespace platform
