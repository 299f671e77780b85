#include "tools/platform/RequestBody.h"

#include <nlohmann/json.hpp>

namespace platform {

bool clean_request_line(const std::string& line) {
    if (line.empty() || line.size() > 512) return false;
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

bool request_line_of_body(const std::string& body, std::string& line) {
    // Parsed without exceptions; a nesting or size bomb is bounded by the
    // body limit of the server (4 KiB).
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return false;
    const auto found = parsed.find("request");
    if (found == parsed.end() || !found->is_string()) return false;
    const std::string text = found->get<std::string>();
    if (!clean_request_line(text)) return false;
    line = text;
    return true;
}

}  // namespace platform
