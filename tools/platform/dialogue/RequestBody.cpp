/*
 * Turns a JSON body into one request line and checks it. The params are written behind the request
 * text as KEY=VALUE words, then the whole line is split again, so items from both places go
 * through the same catalogue check. `line` is filled as the work goes on and may hold a refused
 * request, so it counts only when the call returns true.
 */
#include "tools/platform/dialogue/RequestBody.h"

#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/platform/dialogue/RequestCatalog.h"

namespace vantrel::platform {

bool clean_request_line(const std::string& line) {
    if (line.empty() || line.size() > 512) return false;
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

bool request_line_of_body(const std::string& text, std::string& line, std::string& error) {
    // Parsed without exceptions; a nesting or size bomb is bounded by the
    // body limit of the server (4 KiB).
    const nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    // The order matters: contains() must hold before operator[] reads a key of a const object.
    if (body.is_discarded() || !body.is_object() || !body.contains("request") || !body["request"].is_string()) {
        error = "{\"request\": \"NAME [KEY=VALUE ...]\", \"params\": {...}} wanted";
        return false;
    }
    line = body["request"].get<std::string>();
    if (body.contains("params")) {
        if (!body["params"].is_object() || body["params"].size() > 16) {
            error = "params: an object of at most 16 KEY: VALUE wanted";
            return false;
        }
        for (auto it = body["params"].begin(); it != body["params"].end(); ++it) {
            if (!it.value().is_string() && !it.value().is_number()) {
                error = "params." + it.key() + ": a text or a number wanted";
                return false;
            }
            const std::string value = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
            // Such a character would start a new field or item in the segment. A blank passes here
            // but splits the value further down: "a b" leaves the word b, which has no = and is
            // refused.
            if (!segment_safe(it.key()) || !segment_safe(value) || it.key().empty()) {
                error = "params." + it.key() + ": no ; , = & or control character allowed";
                return false;
            }
            line += " " + it.key() + "=" + value;
        }
    }
    // Checked after the params are added, so that the 512 bytes cover them as well.
    if (!clean_request_line(line)) {
        error = "the request is empty, longer than 512 bytes or holds a control character";
        return false;
    }
    std::istringstream words(line);
    std::string name, item;
    words >> name;
    const RequestKind* kind = find_request_kind(name);
    if (!kind) {
        error = "unknown request \"" + name + "\"";
        return false;
    }
    std::vector<std::pair<std::string, std::string>> given;
    while (words >> item) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "not a KEY=VALUE item: " + item;
            return false;
        }
        given.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return check_request_params(*kind, given, error);
}

}  // namespace vantrel::platform
