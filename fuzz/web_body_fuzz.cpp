// The web view's request call: a JSON body, its request line, and the
// request that line makes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/platform/dialogue/RequestBody.h"
#include "tools/platform/dialogue/RequestCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The server takes bodies of 4 KiB at most.
    if (size > 4096) return 0;
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string line, refusal;
    if (!vantrel::platform::request_line_of_body(body, line, refusal)) return 0;
    if (!vantrel::platform::clean_request_line(line) || body.find('{') == std::string::npos) std::abort();
    vantrel::platform::StationIdentity identity;
    vantrel::platform::Request request;
    std::string error;
    (void)vantrel::platform::parse_request(
        line, identity, std::chrono::system_clock::time_point(std::chrono::seconds(0)), request, error);
    return 0;
}
