// Filling a data-segment template with the values of host variables.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct TAVO_DATA;

namespace HJ {

// The text a name stands for in a template.
using TemplateLookup = std::function<std::string(const std::string& name)>;

// How one substitution entry was applied, in output offsets: where its key
// (or, without a key, its name) was found, and the search position after
// it. anchor is npos for an entry that found nothing.
struct FillStep {
    std::size_t anchor;
    std::size_t next;
};

// Replaces the names in the items of text ("key=name" or "name", separated
// by "," or ";") with lookup(name). Nothing is ever substituted inside a key
// or inside a value already inserted: a name is searched after its key, and
// each search starts past the previous replacement. Items with no part add
// nothing. A text without items gives "". steps, if given, receives one
// FillStep per entry.
std::string fill_template(const std::string& text, const TemplateLookup& lookup,
                          std::vector<FillStep>* steps = nullptr);

// The value text of a name: a string variable's text, a number with its
// trailing zeros and point removed ("12.5", "100", "-0"), or the name
// itself when it is no host variable.
std::string template_value(TAVO_DATA& data, const std::string& name);

}  // namespace HJ
