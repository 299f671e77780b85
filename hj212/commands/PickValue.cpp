/*
 * Extracts one value by plain text search, with "CP" handled apart because its content holds
 * separators of its own.
 */
#include "hj212/commands/PickValue.h"

#include "hj212/commands/Split.h"

namespace HJ {

namespace {

bool pick_cp(const std::string& source, std::string& value) {
    const std::size_t first = source.find("&&");
    if (first == std::string::npos) return false;
    const std::size_t start = first + 2;
    const std::size_t second = source.find("&&", start);
    // With "&&a=1&&", start is 2 and second is 5, so the value is the three characters "a=1".
    value = second == std::string::npos ? source.substr(start) : source.substr(start, second - start);
    return true;
}

}  // namespace

bool pick_value(const std::string& source, const std::string& key, std::string& value) {
    if (key == "CP") return pick_cp(source, value);

    const std::size_t at = source.find(key);
    if (at == std::string::npos) return false;
    const std::size_t after = at + key.size();
    if (after >= source.size() || source[after] != '=') return false;

    // A key that holds "=" itself puts the value after its own first "=".
    const std::size_t start = source.find('=', at) + 1;
    std::size_t end = source.find_first_of(",;", at);
    // The last field has no separator after it: "CN" in "ST=32;CN=2011" starts at 9 and runs to
    // 13, giving "2011".
    if (end == std::string::npos || end < start) end = source.size();
    value = trim_blanks(source.substr(start, end - start));
    return true;
}

}  // namespace HJ
