/*
 * Builds the platform's 9013 and 9014 replies by copying the request's addressing fields; callers
 * check unaddressable() first, since reply_segment() itself puts empty text for a missing field.
 */
#include "tools/platform/dialogue/Ack.h"

namespace vantrel::platform {

using common::DecodedSegment;
using common::find_item;

std::string unaddressable(const DecodedSegment& request) {
    // An answer with an empty QN or MN would name no request or station.
    if (find_item(request.fields, "QN") == nullptr) return "frame asks for an answer but has no QN: not answered";
    if (find_item(request.fields, "MN") == nullptr) return "frame asks for an answer but has no MN: not answered";
    return std::string();
}

// ST is always 91, whatever the request had, and Flag=4 leaves the answer bit (1) clear, so the
// reply asks for no reply.
std::string reply_segment(const DecodedSegment& request, const char* cn) {
    const std::string* qn = find_item(request.fields, "QN");
    const std::string* pw = find_item(request.fields, "PW");
    const std::string* mn = find_item(request.fields, "MN");
    return "QN=" + (qn ? *qn : std::string()) + ";ST=91;CN=" + cn + ";PW=" + (pw ? *pw : std::string()) +
           ";MN=" + (mn ? *mn : std::string()) + ";Flag=4;CP=&&&&";
}

}  // namespace vantrel::platform
