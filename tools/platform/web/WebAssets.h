// The page's files, compiled in so the platform serves them wherever it runs.
#pragma once

#include <string>

namespace vantrel::platform {

const std::string& web_index_html();
const std::string& web_app_js();
const std::string& web_style_css();

}  // namespace vantrel::platform
