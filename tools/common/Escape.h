// C-style escapes for bytes in text: how frames are shown in logs and JSON
// output, and how they are written in send lines and the frame table.
#pragma once

#include <string>

namespace vantrel::common {

// Printable ASCII as it is; \r \n \t \\ and \xHH (upper-case digits) for
// every other byte, so the result is printable ASCII only.
std::string escape_bytes(const std::string& bytes);

// The inverse of EscapeBytes, lenient: \xhh takes either case, and an
// unknown or incomplete escape stands for itself, backslash included.
std::string unescape_bytes(const std::string& text);

}  // namespace vantrel::common
