// The arithmetic an acceptance run checks numbers with: a value against its
// data format, a Cou against the average it comes from, in the standard's
// units. Every expectation carries the tolerance its printed digits allow.
#pragma once

#include <string>

namespace vantrel::platform::acceptance {

// A data format Nn or Nn.m: at most n integer digits and m decimals.
struct NumberFormat {
    int digits = 0;
    int decimals = 0;
};
bool parse_number_format(const std::string& text, NumberFormat& out);
// What breaks the format in a value as printed, or empty.
std::string format_problem(const std::string& value, const NumberFormat& format);

// Half a unit of the last decimal a value was printed with.
double half_unit(const std::string& text);

// Unit factors, from the code table's Chinese unit names; 0 for a unit that
// is not of that kind.
double kg_per_m3(const std::string& concentration_unit);  // 毫克/升 -> 1e-3
double kg_of(const std::string& amount_unit);             // 千克 -> 1, 克 -> 1e-3
double m3_per_s(const std::string& flow_unit);            // 升/秒 -> 1e-3
double m3_of(const std::string& volume_unit);             // 立方米 -> 1, 升 -> 1e-3

struct Expected {
    double value = 0;
    double tolerance = 0;
    bool ok(double got) const;
};

// The volume a flow's average gives over seconds, in the flow's amount unit;
// the tolerance is what rounding the average and the Cou to their printed
// decimals allows. False when the units are not a flow's.
bool flow_cou(const std::string& avg, const std::string& flow_unit, const std::string& amount_unit, double seconds,
              const std::string& cou, Expected& out);
// A pollutant's amount: its average concentration times the volume (the
// flow's Cou), in the pollutant's amount unit.
bool pollutant_cou(const std::string& avg, const std::string& concentration_unit, const std::string& amount_unit,
                   const std::string& volume, const std::string& volume_unit, const std::string& cou, Expected& out);

}  // namespace vantrel::platform::acceptance
