// The body of the web view's request call: {"request": "NAME [KEY=VALUE ...]"}.
#pragma once

#include <string>

namespace platform {

// A request line fit to hand on: 1 to 512 bytes, no control character.
bool clean_request_line(const std::string& line);

// The request line of a JSON body; false when the body is not a JSON
// object with a "request" string that is a clean line.
bool request_line_of_body(const std::string& body, std::string& line);

}  // namespace platform
