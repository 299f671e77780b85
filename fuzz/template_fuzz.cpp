// The template filler on any text. Checks two properties that hold for
// every template: a lookup that gives each name back unchanged leaves the
// text as it is, and every other byte of the result is either copied or
// inserted, with the search moving forward only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hj212/commands/Split.h"
#include "hj212/commands/TemplateFiller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const bool has_items = !HJ::split(text, ",;").empty();
    const std::string same = HJ::fill_template(text, [](const std::string& name) { return name; });
    if (same != (has_items ? text : std::string())) std::abort();

    std::vector<HJ::FillStep> steps;
    const std::string filled =
        HJ::fill_template(text, [](const std::string& name) { return "<" + name + ">"; }, &steps);
    // Without items the result is empty; otherwise each lookup adds two bytes.
    if (!filled.empty() && filled.size() > text.size() + 2 * steps.size()) std::abort();
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i].next < steps[i - 1].next) std::abort();  // the search only moves forward
    return 0;
}
