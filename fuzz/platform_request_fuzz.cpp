// Request lines as the operator types them (--request, the request file,
// stdin, the web view), and the data segment of each one taken.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/common/SegmentDecoder.h"
#include "tools/platform/dialogue/RequestCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    vantrel::platform::StationIdentity identity;
    identity.mn = "010000A8900016F000169DC0";
    vantrel::platform::Request request;
    std::string error;
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    if (!vantrel::platform::parse_request(line, identity, now, request, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const std::string segment = vantrel::platform::request_segment(request, "20260101000000000");
    // The segment reads back with the request's CN and QN first.
    const vantrel::common::DecodedSegment d = vantrel::common::decode_segment(segment);
    const std::string* cn = vantrel::common::find_item(d.fields, "CN");
    const std::string* qn = vantrel::common::find_item(d.fields, "QN");
    if (!cn || *cn != request.cn || !qn || d.fields.empty() || d.fields[0].first != "QN") std::abort();
    (void)vantrel::platform::request_name(request.cn);
    return 0;
}
