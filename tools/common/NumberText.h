// Numbers read from a station's text, two readers for two jobs.
#pragma once

#include <optional>
#include <string>

namespace vantrel::common {

// A finite decimal number that is the whole text ("12.5", "-3e2", ".5"),
// not "12abc", " 1", "0x10", "nan", "inf" or "1e999"; the value of an item.
std::optional<double> decimal_number(const std::string& text);

// A base-10 integer of at most 9 characters (so it fits an int), as strtol
// reads it to the text's end: a code or a count of the header ("Flag",
// "PNUM", "QnRtn").
std::optional<long> short_integer(const std::string& text);
// The same of an item that may be missing (nullptr: none).
inline std::optional<long> short_integer(const std::string* text) { return text ? short_integer(*text) : std::nullopt; }

}  // namespace vantrel::common
