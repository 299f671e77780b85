// The body of the web view's request call:
// {"request": "NAME [KEY=VALUE ...]", "params": {KEY: VALUE}}.
#pragma once

#include <string>

namespace vantrel::platform {

// A request line fit to hand on: 1 to 512 bytes, no control character.
bool clean_request_line(const std::string& line);

// The request line of a JSON body, its params appended and the whole
// checked against the request catalogue, so that the page learns at once
// what a station would refuse; false with the reason otherwise.
bool request_line_of_body(const std::string& body, std::string& line, std::string& error);

}  // namespace vantrel::platform
