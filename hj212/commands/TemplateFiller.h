// Filling a data-segment template with the values of host variables.
#pragma once

#include <string>

struct TAVO_DATA;

namespace HJ {

// The text a name stands for in a template: lookup(context, name). A plain
// function and its context rather than std::function, whose empty-call
// throw is a libstdc++ entry older panel firmware lacks.
typedef std::string (*TemplateLookup)(const void* context, const std::string& name);

// Replaces the names in the items of text ("key=name" or "name", separated
// by "," or ";") with lookup(context, name). Nothing is ever substituted
// inside a key or inside a value already inserted: a name is searched after
// its key, and each search starts past the previous replacement. Items with
// no part add nothing. A text without items gives "".
std::string fill_template(const std::string& text, TemplateLookup lookup, const void* context);

// The same with any callable taking the name (a lambda, say), called in
// place.
template <class Lookup>
std::string fill_template(const std::string& text, const Lookup& lookup) {
    struct Call {
        static std::string run(const void* context, const std::string& name) {
            return (*static_cast<const Lookup*>(context))(name);
        }
    };
    return fill_template(text, &Call::run, &lookup);
}

// The value text of a name: a string variable's text, a number with its
// trailing zeros and point removed ("12.5", "100", "-0"), or the name
// itself when it is no host variable.
std::string template_value(TAVO_DATA& data, const std::string& name);

}  // namespace HJ
