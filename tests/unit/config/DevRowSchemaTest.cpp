/*
 * Checks the column schema that all CDevRow objects share through static members, and the value
 * entries a new row starts with. Eight threads call InitSchema and read the schema at once, then
 * the main thread does both again, so a repeated fill that appended entries would show up as a
 * wrong size.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/config/DevRow.h"
#include "standin/classkit/CStringArrayProbe.h"

namespace {

void expect_schema() {
    const char* const names[] = {"组号",         "系统编码ST",         "污染物因子", "污染物因子名称",
                                 "通道数据类型", "污染物因子数据类型", "读写类型"};
    const int types[] = {1, 1, 2, 2, 1, 1, 1};
    // The sizes are asserted before the loop because it indexes both arrays up to 6.
    ASSERT_EQ(7, CDevRow::m_dwPropertyNum);
    ASSERT_EQ(7, CDevRow::m_dwArPropertyType.GetSize());
    ASSERT_EQ(7, CStringArrayProbe::Size(CDevRow::m_strArPropertyName));
    for (int p = 0; p < 7; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(types[p], CDevRow::m_dwArPropertyType[p]);
        EXPECT_STREQ(names[p], CDevRow::m_strArPropertyName[p]);
    }
}

// Devices are created on several host threads: the schema is filled once
// and read by all of them.
TEST(DevRowSchemaTest, FilledOnceAndSeenWholeFromEveryThread) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            CDevRow::InitSchema();
            expect_schema();
        });
    for (std::thread& t : threads) t.join();
    CDevRow::InitSchema();
    expect_schema();
}

TEST(DevRowSchemaTest, ANewRowHasSevenZeroAndEmptyEntries) {
    CDevRow row;
    ASSERT_EQ(7, row.m_dwArValue.GetSize());
    ASSERT_EQ(7, CStringArrayProbe::Size(row.m_strArValue));
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(0, row.m_dwArValue[p]);
        EXPECT_EQ(0, row.m_strArValue[p].GetLength());
    }
}

}  // namespace
