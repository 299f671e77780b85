#include "tools/platform/acceptance/Values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vantrel::platform::acceptance::Expected;
using vantrel::platform::acceptance::NumberFormat;

TEST(AcceptanceValues, DataFormats) {
    struct Case {
        const char* format;
        const char* value;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"N5.1", "21.5", true},      {"N5.1", "21.56", false},   {"N5.1", "21", true},     {"N5.1", "12345.6", true},
        {"N5.1", "123456.7", false}, {"N4.2", "0.53", true},     {"N4.2", "0.535", false}, {"N2.2", "7.20", true},
        {"N2.2", "100.00", false},   {"N4", "12", true},         {"N4", "12.0", false},    {"N3.1", "0.5", true},
        {"N3.1", "-12.3", true},     {"N3.1", "-1234.5", false}, {"N3.1", "007.1", true},  {"N3.1", "x1", false},
    };
    for (const Case& c : cases) {
        NumberFormat f;
        ASSERT_TRUE(vantrel::platform::acceptance::parse_number_format(c.format, f)) << c.format;
        const std::string problem = vantrel::platform::acceptance::format_problem(c.value, f);
        EXPECT_EQ(problem.empty(), c.ok) << c.format << " " << c.value << ": " << problem;
    }
    NumberFormat f;
    for (const char* bad : {"", "N", "C4", "N5.", "N.1", "N123"})
        EXPECT_FALSE(vantrel::platform::acceptance::parse_number_format(bad, f)) << bad;
    ASSERT_TRUE(vantrel::platform::acceptance::parse_number_format("N14.2", f));
    EXPECT_EQ(f.digits, 14);
    EXPECT_EQ(f.decimals, 2);
}

// A minute of wastewater (L/s, m3) and of flue gas (m3/s, m3), and a
// pollutant's amount in kg from mg/L and mg/m3: the right figures pass,
// each of the faults an engineer finds fails.
TEST(AcceptanceValues, CouArithmetic) {
    struct Case {
        const char* what;
        bool flow;
        std::string avg, unit, amount_unit, volume, cou;
        bool ok;
    };
    const std::vector<Case> cases = {
        // 17.50 L/s for 60 s is 1.050 m3.
        {"water flow", true, "17.50", "升/秒", "立方米", "", "1.050", true},
        {"water flow rounded", true, "17.50", "升/秒", "立方米", "", "1.05", true},
        {"water flow in m3/h", true, "63.00", "升/秒", "立方米", "", "1.050", false},
        {"water flow over 42 s", true, "17.50", "升/秒", "立方米", "", "0.735", false},
        // 42.0 m3/s for 60 s is 2520 m3.
        {"gas flow", true, "42.0", "立方米/秒", "立方米", "", "2520.0", true},
        {"gas flow off by a tenth", true, "42.0", "立方米/秒", "立方米", "", "2268.0", false},
        // 22.3 mg/L in 1.050 m3 is 23.415 g = 0.023415 kg.
        {"COD", false, "22.3", "毫克/升", "千克", "1.050", "0.0234", true},
        {"COD in grams", false, "22.3", "毫克/升", "千克", "1.050", "23.4", false},
        // 38.09 mg/m3 in 2520.0 m3 is 0.0960 kg.
        {"SO2", false, "38.09", "毫克/立方米", "千克", "2520.0", "0.0960", true},
        {"SO2 off by 2 percent", false, "38.09", "毫克/立方米", "千克", "2520.0", "0.0979", false},
    };
    for (const Case& c : cases) {
        Expected e;
        const bool known = c.flow ? vantrel::platform::acceptance::flow_cou(c.avg, c.unit, c.amount_unit, 60, c.cou, e)
                                  : vantrel::platform::acceptance::pollutant_cou(c.avg, c.unit, c.amount_unit, c.volume,
                                                                                 "立方米", c.cou, e);
        ASSERT_TRUE(known) << c.what;
        EXPECT_EQ(e.ok(std::stod(c.cou)), c.ok) << c.what << ": " << e.value << " +- " << e.tolerance;
    }
    // The tolerance is what the printed digits allow: 17.50 L/s is
    // 17.495..17.505, over 60 s +-0.0003 m3, and the Cou's own half digit.
    Expected e;
    ASSERT_TRUE(vantrel::platform::acceptance::flow_cou("17.50", "升/秒", "立方米", 60, "1.050", e));
    EXPECT_NEAR(e.value, 1.05, 1e-12);
    EXPECT_NEAR(e.tolerance, 0.005 * 0.06 + 0.0005, 1e-12);
    // Units the arithmetic does not know are not judged.
    EXPECT_FALSE(vantrel::platform::acceptance::flow_cou("1.0", "米/秒", "立方米", 60, "1", e));
    EXPECT_FALSE(vantrel::platform::acceptance::pollutant_cou("1.0", "无量纲", "千克", "1", "立方米", "1", e));
    EXPECT_FALSE(vantrel::platform::acceptance::flow_cou("abc", "升/秒", "立方米", 60, "1", e));
}

}  // namespace
