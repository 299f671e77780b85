/*
 * Feeds byte streams to the stored-configuration reader and compares the parameters and rows it
 * leaves. A stream is an optional 16-bit version word, a 32-bit parameter count, the parameters, a
 * 32-bit row count and the rows. Streams go through load_config, which also requires kOk, so
 * damaged ones must still load; the last two tests call CDevBas directly for set-ups that
 * load_config does not make. A short stream reads as if followed by zeros up to the minimum buffer
 * size.
 */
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

// Little-endian: a count of 2, the parameters 5 and 9, and a row count of 0.
const Bytes kTwoParams = {0x02, 0, 0, 0, 0x05, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0};

struct StreamCase {
    const char* what;
    Bytes bytes;
    std::vector<int> params;
    std::vector<RowValues> rows;
};

// load_config returns the parameter array at its full size, so the expected list is padded with
// zeros to match.
std::vector<int> params(std::vector<int> first) {
    first.resize(kDevParamCount, 0);
    return first;
}

// A refused text length, negative or beyond the buffer, still leaves the reader just after the
// length, so the next field is read from there. In the row cut short, the text has length 2 but
// one byte, x; the padding supplies a zero that ends the text, then a zero length and three zero
// integers.
TEST(DeserializeTest, StreamsGiveTheirParametersAndRows) {
    const RowValues empty_row;
    // The first 16 bits decide the layout. Below 20000 they are no version word but the low half
    // of the parameter count: 19999 is 1F 4E, and with 00 00 behind it the count is 19999, of
    // which only as many as the array holds are stored. 20000 is stepped over, and the two higher
    // words tried here read nothing.
    const StreamCase cases[] = {
        {"two parameters, no rows", kTwoParams, params({5, 9}), {}},
        {"version word 20000 is the old layout", join({0x20, 0x4E}, kTwoParams), params({5, 9}), {}},
        {"version word 19999 is the low half of the parameter count",
         Stream().u16(19999).u16(0).i32(42).i32(43).bytes(),
         params({42, 43}),
         {}},
        {"version word 20001 reads nothing", join({0x21, 0x4E}, kTwoParams), params({}), {}},
        {"version word 65535 reads nothing", join({0xFF, 0xFF}, kTwoParams), params({}), {}},
        {"three parameters announced, none present", {0x03, 0, 0, 0}, params({0, 0, 0}), {}},
        {"one byte: a count of one over the zero padding", {0x01}, params({}), {}},
        {"negative and extreme parameter values",
         Stream().i32(3).i32(-1).i32(INT32_MIN).i32(INT32_MAX).i32(0).bytes(),
         params({-1, INT32_MIN, INT32_MAX}),
         {}},
        {"one row with texts of length 3 and 0",
         Stream().i32(1).i32(30).i32(1).row(1, 32, "abc", "", 2, 3, 4).bytes(),
         params({30}),
         {row_of(1, 32, "abc", "", 2, 3, 4)}},
        {"UTF-8 text and two rows",
         Stream()
             .i32(0)
             .i32(2)
             .row(1, 21, "w01018", "化学需氧量", 1, 2, 0)
             .row(2, 31, "a21026", "二氧化硫", 2, 2, 1)
             .bytes(),
         params({}),
         {row_of(1, 21, "w01018", "化学需氧量", 1, 2, 0), row_of(2, 31, "a21026", "二氧化硫", 2, 2, 1)}},
        {"a text ends at its zero byte, the stream goes on after all its bytes",
         Stream().i32(0).i32(1).i32(7).i32(8).text(std::string("a\0bc", 4)).text("n").i32(1).i32(2).i32(3).bytes(),
         params({}),
         {row_of(7, 8, "a", "n", 1, 2, 3)}},
        {"a row cut short reads the zero padding",
         Stream().i32(0).i32(1).i32(5).i32(6).i32(2).bytes("x").bytes(),
         params({}),
         {row_of(5, 6, "x", "", 0, 0, 0)}},
        {"version word, parameters and a row",
         Stream().u16(20000).i32(1).i32(10).i32(1).row(4, 5, "c", "n", 6, 7, 8).bytes(),
         params({10}),
         {row_of(4, 5, "c", "n", 6, 7, 8)}},
        // Hostile streams.
        {"nine parameters: seven kept, the row count comes after all nine",
         Stream()
             .i32(9)
             .i32(1)
             .i32(2)
             .i32(3)
             .i32(4)
             .i32(5)
             .i32(6)
             .i32(7)
             .i32(8)
             .i32(9)
             .i32(1)
             .row(1, 2, "t", "u", 3, 4, 5)
             .bytes(),
         params({1, 2, 3, 4, 5, 6, 7}),
         {row_of(1, 2, "t", "u", 3, 4, 5)}},
        {"a negative parameter count (after a version word: FF FF would be one) reads no parameter",
         Stream().u16(20000).i32(-1).i32(1).row(1, 2, "t", "u", 3, 4, 5).bytes(),
         params({}),
         {row_of(1, 2, "t", "u", 3, 4, 5)}},
        {"a negative row count is no row",
         Stream().i32(1).i32(4).i32(-5).row(1, 2, "t", "u", 3, 4, 5).bytes(),
         params({4}),
         {}},
        {"a negative text length is an empty text that takes no bytes",
         Stream().i32(0).i32(1).i32(1).i32(2).i32(-3).text("u").i32(3).i32(4).i32(5).bytes(),
         params({}),
         {row_of(1, 2, "", "u", 3, 4, 5)}},
        {"a text longer than the buffer is empty and takes no bytes",
         Stream().i32(0).i32(1).i32(1).i32(2).i32(INT32_MAX).text("u").i32(3).i32(4).i32(5).bytes(),
         params({}),
         {row_of(1, 2, "", "u", 3, 4, 5)}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = load_config(c.bytes);
        EXPECT_EQ(c.params, loaded.params);
        EXPECT_EQ(static_cast<int>(c.rows.size()), loaded.row_count);
        // Keeps the loop below from indexing missing rows. A failure here leaves the whole test,
        // so later cases do not run.
        ASSERT_EQ(c.rows.size(), loaded.rows.size());
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            // Compared by part, so a failure shows which half of the row differs.
            EXPECT_EQ(c.rows[r].ints, loaded.rows[r].ints);
            EXPECT_EQ(c.rows[r].texts, loaded.rows[r].texts);
        }
    }
}

TEST(DeserializeTest, AHugeRowCountMakesNoMoreRowsThanTheBufferCanHold) {
    // Nothing after the count: the rest of the 16534-byte buffer is zero
    // padding, and each row takes at least 7 int32s of it.
    Loaded loaded = load_config(Stream().i32(0).i32(INT32_MAX).bytes());
    // The two counts take 8 bytes.
    const int remaining = COwnerArchive::kGrowBytes - 8;
    // Rounded up, because a row that starts in the last bytes still counts: with 28 bytes a row,
    // 16526 bytes give 590 whole rows and 6 bytes over, so 591.
    EXPECT_EQ((remaining + CDevRow::kMinStoredBytes - 1) / CDevRow::kMinStoredBytes, loaded.row_count);
    // Zero padding reads as zero integers and empty texts, also in the row that is cut off.
    for (const RowValues& row : loaded.rows) EXPECT_EQ(RowValues{}, row);
}

TEST(DeserializeTest, AStreamLongerThanTheMinimumBufferIsReadInFull) {
    Stream stream;
    const int rows = 800;  // about 50 bytes each: well past 16534
    stream.i32(2).i32(11).i32(12).i32(rows);
    for (int r = 0; r < rows; ++r)
        stream.row(r, r + 1, "code" + std::to_string(r), "名称" + std::to_string(r), r * 2, r * 3, -r);
    // A shorter stream would be padded and would not test the larger buffer.
    ASSERT_GT(stream.bytes().size(), static_cast<std::size_t>(COwnerArchive::kGrowBytes));
    Loaded loaded = load_config(stream.bytes());
    EXPECT_EQ(params({11, 12}), loaded.params);
    ASSERT_EQ(rows, loaded.row_count);
    ASSERT_EQ(static_cast<std::size_t>(rows), loaded.rows.size());
    // One misread text length would shift every later row, so a correct last row shows that the
    // reader stayed in step.
    for (int r : {0, 400, rows - 1}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row_of(r, r + 1, "code" + std::to_string(r), "名称" + std::to_string(r), r * 2, r * 3, -r),
                  loaded.rows[r]);
    }
}

TEST(DeserializeTest, ALongStreamCutInsideItsLastRowKeepsWhatWasThere) {
    // Longer than the minimum buffer, so no zero padding follows, and rows
    // of the least size: the row cap must still leave room for the last,
    // partial row, whose missing fields read as 0.
    Stream stream;
    // 599 rows of 28 bytes, 8 bytes of counts and 8 bytes of the last row make 16788. Past the
    // counts 16780 bytes remain, room for 599 rows and 8 bytes over, so a cap rounded down would
    // lose the last row.
    const int rows = 600;
    stream.i32(0).i32(rows);
    for (int r = 0; r < rows - 1; ++r) stream.row(r, 1, "", "", 1, 2, 3);
    stream.i32(77).i32(78);
    ASSERT_GT(stream.bytes().size(), static_cast<std::size_t>(COwnerArchive::kGrowBytes));
    Loaded loaded = load_config(stream.bytes());
    ASSERT_EQ(rows, loaded.row_count);
    EXPECT_EQ(row_of(rows - 2, 1, "", "", 1, 2, 3), loaded.rows[rows - 2]);
    EXPECT_EQ(row_of(77, 78, "", "", 0, 0, 0), loaded.rows[rows - 1]);
}

TEST(DeserializeTest, AShortParameterArrayIsNeverWrittenPastItsEnd) {
    // The stream announces 7 parameters for an array of 2, so the values 3 to 7 must not be
    // stored.
    Loaded loaded = load_config(Stream().i32(7).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(0).bytes(), 2);
    EXPECT_EQ((std::vector<int>{1, 2}), loaded.params);
}

TEST(DeserializeTest, WithoutArchiveOrRecordNothingIsRead) {
    TAVO_DATA data;
    // Neither the record nor the archive is set yet; below, the record is there but the archive is
    // still missing, and the result is the same.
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
    // m_pDevTable is left unset here, while load_config always supplies a table. The stream's row
    // count is 0, so no row needs one.
    EXPECT_EQ(kOk, CDevBas::mfLoadConfiguration(data, kTwoParams.data(), static_cast<int>(kTwoParams.size())));
    EXPECT_EQ(5, record.m_dwArParam[0]);
    EXPECT_EQ(9, record.m_dwArParam[1]);
}

}  // namespace
