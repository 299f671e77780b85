// Prints an HTML page the tools wrote to PDF with headless Chromium, as a
// monitoring centre's operator would print it: the page's own @page rule
// sets the paper (A4 in our reports), no browser header or footer.
#pragma once

#include <string>

namespace vantrel::common {

// html and pdf: paths in an existing folder; browser: a program name or
// path, or empty for "chromium" on PATH. False with a message when there is
// no browser, it fails, or it takes over two minutes.
bool print_html_to_pdf(const std::string& html, const std::string& pdf, const std::string& browser, std::string& error);

}  // namespace vantrel::common
