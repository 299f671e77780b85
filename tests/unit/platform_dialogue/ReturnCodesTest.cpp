/*
 * Checks the texts shown for the QnRtn and ExeRtn codes of a station's answer, once against the
 * whole built-in code table and once against fixed examples.
 */
#include "tools/platform/dialogue/ReturnCodes.h"

#include <string>

#include <gtest/gtest.h>

#include "tools/common/CodeTable.h"

namespace {

using vantrel::platform::exe_rtn_meaning;
using vantrel::platform::qn_rtn_meaning;

// Every code of the returns table is shown with its English meaning.
TEST(ReturnCodes, EveryCodeOfTheReturnsTableHasAMeaning) {
    const auto& returns = vantrel::common::CodeTable::builtin().entries(vantrel::common::Kind::Return);
    // A code added to the table needs this number raised.
    ASSERT_EQ(returns.size(), 17u);
    for (const auto& [key, entry] : returns) {
        SCOPED_TRACE(key);
        // Keys have the form field:code, so QnRtn:3 splits into QnRtn and 3.
        const std::size_t colon = key.find(':');
        ASSERT_NE(colon, std::string::npos);
        const std::string field = key.substr(0, colon);
        const int code = std::stoi(key.substr(colon + 1));
        ASSERT_TRUE(field == "QnRtn" || field == "ExeRtn");
        const std::string meaning = field == "QnRtn" ? qn_rtn_meaning(code) : exe_rtn_meaning(code);
        EXPECT_FALSE(entry.name_en.empty());
        EXPECT_EQ(meaning, entry.name_en);
    }
}

TEST(ReturnCodes, MeaningsByCode) {
    struct Case {
        bool qn;
        int code;
        const char* meaning;
    };
    // The two fields have separate meanings for the same number: 100 is unknown as a QnRtn but no
    // data as an ExeRtn. A number outside the field's own list, even a negative one, gives a text
    // that names it, not an empty string.
    const Case cases[] = {
        {true, 1, "ready"},
        {true, 3, "PW wrong"},
        {true, 9, "CRC wrong"},
        {true, 100, "unknown"},
        {true, 10, "code 10 (not a QnRtn)"},
        {true, -1, "code -1 (not a QnRtn)"},
        {false, 1, "done"},
        {false, 4, "communication time-out"},
        {false, 100, "no data"},
        // 7 is a QnRtn, not an ExeRtn.
        {false, 7, "code 7 (not an ExeRtn)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.qn ? qn_rtn_meaning(c.code) : exe_rtn_meaning(c.code), c.meaning) << c.qn << " " << c.code;
}

}  // namespace
