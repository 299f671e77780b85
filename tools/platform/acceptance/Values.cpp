/*
 * Turns printed readings and Chinese unit names into numbers an acceptance run can check. Each
 * unit is looked up in a table of factors to kilograms, cubic metres and seconds; the two Cou
 * functions combine those factors into one scale, k, and fill an Expected with the value and the
 * error that printed rounding allows. The caller then passes the station's own figure to
 * Expected::ok. The functions share no changing state and can be called in any order.
 */
#include "tools/platform/acceptance/Values.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "tools/common/FieldWarnings.h"

namespace vantrel::platform::acceptance {

namespace {

// Accepts one or two digits in [from, to); an empty or longer span fails, which also keeps the sum
// far from overflow.
bool whole(const std::string& text, std::size_t from, std::size_t to, int& out) {
    if (from >= to || to - from > 2) return false;
    out = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

double factor_of(const std::map<std::string, double>& table, const std::string& unit) {
    auto it = table.find(unit);
    // Zero is no real factor, so callers can take it for an unknown unit before they divide by it.
    return it == table.end() ? 0 : it->second;
}

bool number(const std::string& text, double& out) {
    if (!common::is_decimal_number(text)) return false;
    out = std::strtod(text.c_str(), nullptr);
    // strtod gives infinity for a number too large for a double; that is refused here.
    return std::isfinite(out);
}

}  // namespace

bool parse_number_format(const std::string& text, NumberFormat& out) {
    if (text.size() < 2 || text[0] != 'N') return false;
    const std::size_t point = text.find('.');
    // "N14.2" gives 14 and 2, "N14" gives 14 and 0, and "N14." fails on its empty second part. A
    // failure may leave out partly filled.
    if (!whole(text, 1, point == std::string::npos ? text.size() : point, out.digits)) return false;
    out.decimals = 0;
    return point == std::string::npos || whole(text, point + 1, text.size(), out.decimals);
}

std::string format_problem(const std::string& value, const NumberFormat& format) {
    if (!common::is_decimal_number(value)) return "not a number";
    std::size_t start = value[0] == '-' || value[0] == '+' ? 1 : 0;
    const std::size_t point = value.find('.');
    const std::size_t int_end = point == std::string::npos ? value.size() : point;
    // Leading zeros carry no digit of the value ("0.5" has no integer digit to count).
    while (start + 1 < int_end && value[start] == '0') ++start;
    // A lone zero before the point counts as no digits: "-0.50" against N3.1 has 0 integer digits
    // but 2 decimals, so the decimals are reported.
    const int digits = value.compare(start, int_end - start, "0") == 0 ? 0 : static_cast<int>(int_end - start);
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(value.size() - point - 1);
    const std::string name =
        "N" + std::to_string(format.digits) + (format.decimals ? "." + std::to_string(format.decimals) : std::string());
    if (decimals > format.decimals)
        return std::to_string(decimals) + " decimals, " + name + " has " + std::to_string(format.decimals);
    if (digits > format.digits)
        return std::to_string(digits) + " integer digits, " + name + " has " + std::to_string(format.digits);
    return "";
}

// Trailing zeros count as precision: "12.50" gives 0.005, "12.5" gives 0.05 and "12" gives 0.5.
double half_unit(const std::string& text) {
    const std::size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals);
}

double kg_per_m3(const std::string& unit) {
    static const std::map<std::string, double> table = {
        {"毫克/升", 1e-3},     {"微克/升", 1e-6},     {"纳克/升", 1e-9},      {"克/升", 1},
        {"毫克/立方米", 1e-6}, {"微克/立方米", 1e-9}, {"纳克/立方米", 1e-12}, {"克/立方米", 1e-3},
    };
    return factor_of(table, unit);
}

double kg_of(const std::string& unit) {
    static const std::map<std::string, double> table = {
        {"千克", 1}, {"克", 1e-3}, {"毫克", 1e-6}, {"吨", 1e3}, {"微克", 1e-9}};
    return factor_of(table, unit);
}

double m3_per_s(const std::string& unit) {
    static const std::map<std::string, double> table = {
        {"升/秒", 1e-3}, {"立方米/秒", 1}, {"立方米/小时", 1.0 / 3600}, {"升/小时", 1e-3 / 3600}};
    return factor_of(table, unit);
}

double m3_of(const std::string& unit) {
    static const std::map<std::string, double> table = {{"立方米", 1}, {"升", 1e-3}};
    return factor_of(table, unit);
}

// The tiny relative slack keeps a difference equal to the tolerance from failing on binary
// rounding.
bool Expected::ok(double got) const { return std::fabs(got - value) <= tolerance * (1 + 1e-9); }

bool flow_cou(const std::string& avg, const std::string& flow_unit, const std::string& amount_unit, double seconds,
              const std::string& cou, Expected& out) {
    const double rate = m3_per_s(flow_unit), volume = m3_of(amount_unit);
    double a = 0;
    if (rate <= 0 || volume <= 0 || !number(avg, a)) return false;
    // An average of "10.0" 升/秒 over 3600 s in 立方米 has k = 3.6: value 36, and with a Cou of "36.0"
    // a tolerance of 0.05 * 3.6 + 0.05 = 0.23.
    const double k = rate * seconds / volume;
    out.value = a * k;
    out.tolerance = half_unit(avg) * k + half_unit(cou);
    return true;
}

bool pollutant_cou(const std::string& avg, const std::string& concentration_unit, const std::string& amount_unit,
                   const std::string& volume, const std::string& volume_unit, const std::string& cou, Expected& out) {
    const double mass = kg_per_m3(concentration_unit), amount = kg_of(amount_unit), m3 = m3_of(volume_unit);
    double a = 0, v = 0;
    if (mass <= 0 || amount <= 0 || m3 <= 0 || !number(avg, a) || !number(volume, v)) return false;
    // "50.0" 毫克/升 times "36.0" 立方米 in 千克 has k = 1e-3, so the value is 1.8.
    const double k = mass * m3 / amount;
    const double da = half_unit(avg), dv = half_unit(volume);
    out.value = a * v * k;
    // Both factors as printed may each be off by half their last digit.
    out.tolerance = (da * std::fabs(v) + std::fabs(a) * dv + da * dv) * k + half_unit(cou);
    return true;
}

}  // namespace vantrel::platform::acceptance
