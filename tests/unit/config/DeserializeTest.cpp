#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/config/DevBas.h"
#include "driver/config/DevRow.h"
#include "driver/config/OwnerArchive.h"
#include "hostbridge/ResultCodes.h"
#include "tests/unit/config/ConfigStream.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes kTwoParams = {0x02, 0, 0, 0, 0x05, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0};

struct StreamCase {
    const char* what;
    Bytes bytes;
    std::vector<int> params;
    std::vector<RowValues> rows;
};

std::vector<int> params(std::vector<int> first) {
    first.resize(kDevParamCount, 0);
    return first;
}

TEST(DeserializeTest, StreamsGiveTheirParametersAndRows) {
    const RowValues emptyRow;
    const StreamCase cases[] = {
        {"two parameters, no rows", kTwoParams, params({5, 9}), {}},
        {"version word 20000 is the old layout", join({0x20, 0x4E}, kTwoParams), params({5, 9}), {}},
        {"version word 19999 is the low half of the parameter count",
         Stream().U16(19999).U16(0).I32(42).I32(43).bytes(),
         params({42, 43}),
         {}},
        {"version word 20001 reads nothing", join({0x21, 0x4E}, kTwoParams), params({}), {}},
        {"version word 65535 reads nothing", join({0xFF, 0xFF}, kTwoParams), params({}), {}},
        {"three parameters announced, none present", {0x03, 0, 0, 0}, params({0, 0, 0}), {}},
        {"one byte: a count of one over the zero padding", {0x01}, params({}), {}},
        {"negative and extreme parameter values",
         Stream().I32(3).I32(-1).I32(INT32_MIN).I32(INT32_MAX).I32(0).bytes(),
         params({-1, INT32_MIN, INT32_MAX}),
         {}},
        {"one row with texts of length 3 and 0",
         Stream().I32(1).I32(30).I32(1).Row(1, 32, "abc", "", 2, 3, 4).bytes(),
         params({30}),
         {RowOf(1, 32, "abc", "", 2, 3, 4)}},
        {"UTF-8 text and two rows",
         Stream()
             .I32(0)
             .I32(2)
             .Row(1, 21, "w01018", "化学需氧量", 1, 2, 0)
             .Row(2, 31, "a21026", "二氧化硫", 2, 2, 1)
             .bytes(),
         params({}),
         {RowOf(1, 21, "w01018", "化学需氧量", 1, 2, 0), RowOf(2, 31, "a21026", "二氧化硫", 2, 2, 1)}},
        {"a text ends at its zero byte, the stream goes on after all its bytes",
         Stream().I32(0).I32(1).I32(7).I32(8).Text(std::string("a\0bc", 4)).Text("n").I32(1).I32(2).I32(3).bytes(),
         params({}),
         {RowOf(7, 8, "a", "n", 1, 2, 3)}},
        {"a row cut short reads the zero padding",
         Stream().I32(0).I32(1).I32(5).I32(6).I32(2).Bytes("x").bytes(),
         params({}),
         {RowOf(5, 6, "x", "", 0, 0, 0)}},
        {"version word, parameters and a row",
         Stream().U16(20000).I32(1).I32(10).I32(1).Row(4, 5, "c", "n", 6, 7, 8).bytes(),
         params({10}),
         {RowOf(4, 5, "c", "n", 6, 7, 8)}},
        // Hostile streams.
        {"nine parameters: seven kept, the row count comes after all nine",
         Stream()
             .I32(9)
             .I32(1)
             .I32(2)
             .I32(3)
             .I32(4)
             .I32(5)
             .I32(6)
             .I32(7)
             .I32(8)
             .I32(9)
             .I32(1)
             .Row(1, 2, "t", "u", 3, 4, 5)
             .bytes(),
         params({1, 2, 3, 4, 5, 6, 7}),
         {RowOf(1, 2, "t", "u", 3, 4, 5)}},
        {"a negative parameter count (after a version word: FF FF would be one) reads no parameter",
         Stream().U16(20000).I32(-1).I32(1).Row(1, 2, "t", "u", 3, 4, 5).bytes(),
         params({}),
         {RowOf(1, 2, "t", "u", 3, 4, 5)}},
        {"a negative row count is no row",
         Stream().I32(1).I32(4).I32(-5).Row(1, 2, "t", "u", 3, 4, 5).bytes(),
         params({4}),
         {}},
        {"a negative text length is an empty text that takes no bytes",
         Stream().I32(0).I32(1).I32(1).I32(2).I32(-3).Text("u").I32(3).I32(4).I32(5).bytes(),
         params({}),
         {RowOf(1, 2, "", "u", 3, 4, 5)}},
        {"a text longer than the buffer is empty and takes no bytes",
         Stream().I32(0).I32(1).I32(1).I32(2).I32(INT32_MAX).Text("u").I32(3).I32(4).I32(5).bytes(),
         params({}),
         {RowOf(1, 2, "", "u", 3, 4, 5)}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = LoadConfig(c.bytes);
        EXPECT_EQ(c.params, loaded.params);
        EXPECT_EQ(static_cast<int>(c.rows.size()), loaded.rowCount);
        ASSERT_EQ(c.rows.size(), loaded.rows.size());
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            EXPECT_EQ(c.rows[r].ints, loaded.rows[r].ints);
            EXPECT_EQ(c.rows[r].texts, loaded.rows[r].texts);
        }
    }
}

TEST(DeserializeTest, AHugeRowCountMakesNoMoreRowsThanTheBufferCanHold) {
    // Nothing after the count: the rest of the 16534-byte buffer is zero
    // padding, and each row takes at least 7 int32s of it.
    Loaded loaded = LoadConfig(Stream().I32(0).I32(INT32_MAX).bytes());
    const int remaining = COwnerArchive::kGrowBytes - 8;
    EXPECT_EQ((remaining + CDevRow::kMinStoredBytes - 1) / CDevRow::kMinStoredBytes, loaded.rowCount);
    for (const RowValues& row : loaded.rows) EXPECT_EQ(RowValues{}, row);
}

TEST(DeserializeTest, AStreamLongerThanTheMinimumBufferIsReadInFull) {
    Stream stream;
    const int rows = 800;  // about 50 bytes each: well past 16534
    stream.I32(2).I32(11).I32(12).I32(rows);
    for (int r = 0; r < rows; ++r)
        stream.Row(r, r + 1, "code" + std::to_string(r), "名称" + std::to_string(r), r * 2, r * 3, -r);
    ASSERT_GT(stream.bytes().size(), static_cast<std::size_t>(COwnerArchive::kGrowBytes));
    Loaded loaded = LoadConfig(stream.bytes());
    EXPECT_EQ(params({11, 12}), loaded.params);
    ASSERT_EQ(rows, loaded.rowCount);
    ASSERT_EQ(static_cast<std::size_t>(rows), loaded.rows.size());
    for (int r : {0, 400, rows - 1}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(RowOf(r, r + 1, "code" + std::to_string(r), "名称" + std::to_string(r), r * 2, r * 3, -r),
                  loaded.rows[r]);
    }
}

TEST(DeserializeTest, ALongStreamCutInsideItsLastRowKeepsWhatWasThere) {
    // Longer than the minimum buffer, so no zero padding follows, and rows
    // of the least size: the row cap must still leave room for the last,
    // partial row, whose missing fields read as 0.
    Stream stream;
    const int rows = 600;
    stream.I32(0).I32(rows);
    for (int r = 0; r < rows - 1; ++r) stream.Row(r, 1, "", "", 1, 2, 3);
    stream.I32(77).I32(78);
    ASSERT_GT(stream.bytes().size(), static_cast<std::size_t>(COwnerArchive::kGrowBytes));
    Loaded loaded = LoadConfig(stream.bytes());
    ASSERT_EQ(rows, loaded.rowCount);
    EXPECT_EQ(RowOf(rows - 2, 1, "", "", 1, 2, 3), loaded.rows[rows - 2]);
    EXPECT_EQ(RowOf(77, 78, "", "", 0, 0, 0), loaded.rows[rows - 1]);
}

TEST(DeserializeTest, AShortParameterArrayIsNeverWrittenPastItsEnd) {
    Loaded loaded = LoadConfig(Stream().I32(7).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(0).bytes(), 2);
    EXPECT_EQ((std::vector<int>{1, 2}), loaded.params);
}

TEST(DeserializeTest, WithoutArchiveOrRecordNothingIsRead) {
    TAVO_DATA data;
    EXPECT_EQ(kInvalidArgument, CDevBas::mfDeserializeFromOld(data));
    CDevData record;
    record.m_dwArParam.SetSize(kDevParamCount);
    data.m_pDevData = &record;
    EXPECT_EQ(kInvalidArgument, CDevBas::mfDeserializeFromOld(data));
    EXPECT_EQ(0, record.m_dwArParam[0]);
}

TEST(DeserializeTest, ParametersAreReadEvenWithoutATable) {
    TAVO_DATA data;
    CDevData record;
    record.m_dwArParam.SetSize(kDevParamCount);
    data.m_pDevData = &record;
    EXPECT_EQ(kOk, CDevBas::mfLoadConfiguration(data, kTwoParams.data(), static_cast<int>(kTwoParams.size())));
    EXPECT_EQ(5, record.m_dwArParam[0]);
    EXPECT_EQ(9, record.m_dwArParam[1]);
}

}  // namespace
