// Filling a data-segment template with the values of host variables.
#pragma once

#include <functional>
#include <string>

struct TAVO_DATA;

namespace HJ {

// The text a name stands for in a template.
using TemplateLookup = std::function<std::string(const std::string& name)>;

// Replaces the names in the items of text ("key=name" or "name", separated
// by "," or ";") with lookup(name). Nothing is ever substituted inside a key
// or inside a value already inserted: a name is searched after its key, and
// each search starts past the previous replacement. Items with no part add
// nothing. A text without items gives "".
std::string fill_template(const std::string& text, const TemplateLookup& lookup);

// The value text of a name: a string variable's text, a number with its
// trailing zeros and point removed ("12.5", "100", "-0"), or the name
// itself when it is no host variable.
std::string template_value(TAVO_DATA& data, const std::string& name);

}  // namespace HJ
