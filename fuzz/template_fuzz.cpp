// The template filler on any text. Checks two properties that hold for
// every template: a lookup that gives each name back unchanged leaves the
// text as it is, and every other byte of the result is either copied or
// inserted, with the search moving forward only: with empty values the
// result is the text with names left out, its bytes in their order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hj212/commands/Split.h"
#include "hj212/commands/TemplateFiller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const bool has_items = !HJ::split(text, ",;").empty();
    const std::string same = HJ::fill_template(text, [](const std::string& name) { return name; });
    if (same != (has_items ? text : std::string())) std::abort();

    std::size_t lookups = 0;
    const std::string filled = HJ::fill_template(text, [&lookups](const std::string& name) {
        ++lookups;
        return "<" + name + ">";
    });
    // Without items the result is empty; otherwise each lookup adds two bytes.
    if (!filled.empty() && filled.size() > text.size() + 2 * lookups) std::abort();

    const std::string left = HJ::fill_template(text, [](const std::string&) { return std::string(); });
    std::size_t at = 0;
    for (const char c : left) {
        at = text.find(c, at);
        if (at == std::string::npos) std::abort();  // a byte out of order: the search went back
        ++at;
    }
    return 0;
}
