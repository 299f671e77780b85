// Text put into an HTML page or XML file the tools write: every character
// that could open markup or end an attribute is escaped, and a control
// character (but tab and line ends) becomes U+FFFD.
#pragma once

#include <string>

namespace vantrel::common {

std::string html_escape(const std::string& text);

}  // namespace vantrel::common
