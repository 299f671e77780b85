// Text put into an HTML page the tools write: every character that could
// open markup or end an attribute is escaped.
#pragma once

#include <string>

namespace vantrel::common {

std::string html_escape(const std::string& text);

}  // namespace vantrel::common
