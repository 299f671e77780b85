// Reading and writing host variables by name, as text.
#pragma once

#include <string>

struct TAVO_DATA;

namespace HJ {

// Resolves an input argument: the variable's value as text, or the name
// itself when it is no host variable. 0 (out unchanged) without a database.
int get_value_by_name(TAVO_DATA& data, const std::string& name, std::string& out);

// Writes text converted to the variable's type; one retry. 1 if written.
int set_value_by_name(TAVO_DATA& data, const std::string& name, std::string& text);
// Writes an integer converted to the variable's type; one retry. 1 if written.
int set_value_by_name(TAVO_DATA& data, const std::string& name, int value);

}  // namespace HJ
