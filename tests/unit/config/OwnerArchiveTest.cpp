/*
 * Exercises COwnerArchive as a growing byte buffer with a position and a store or load mode. Bytes
 * are written while storing, the position goes back to 0, and the switch to loading then decides
 * from the first two bytes whether a version word is skipped. The cases cover buffer growth,
 * refused reads and writes, the version limits and 32-bit decoding.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/config/OwnerArchive.h"

namespace {

// An archive holding bytes, switched to reading as InitDevice does.
void load_into(COwnerArchive& archive, const std::vector<unsigned char>& bytes) {
    // The order matters: SvrWrite works only while storing, and the mode change does nothing
    // unless the position is 0.
    archive.SvrWrite(bytes.data(), static_cast<int>(bytes.size()));
    archive.SetPosition(0);
    archive.SvrChangeMode(ARCHIVE_LOAD);
}

TEST(OwnerArchiveTest, ANewArchiveIsAnEmptyWriterAtZero) {
    COwnerArchive archive;
    EXPECT_EQ(ARCHIVE_STORE, archive.GetMode());
    EXPECT_EQ(0, archive.GetPosition());
    EXPECT_EQ(0, archive.GetBufferSize());
    EXPECT_EQ(0u, archive.GetNowVersion());
}

struct GrowthCase {
    const char* what;
    int written;   // bytes written first, from position 0
    int position;  // then the position
    int count;     // then mfCheckBuffer(count)
    int result;
    int size;  // buffer size afterwards
};

TEST(OwnerArchiveTest, CheckBufferGrowsToTheNeedButByAtLeastTheStep) {
    const int step = COwnerArchive::kGrowBytes;
    // Growth adds a whole step unless the need is larger. One byte past a full step gives 2 *
    // step, but 20000 more at position 20000 gives exactly 40000.
    const GrowthCase cases[] = {
        {"empty, small need", 0, 0, 10, 1, step},
        {"empty, need beyond the step", 0, 0, 20000, 1, 20000},
        {"room enough", 100, 100, step - 100, 1, step},
        {"one byte past the end", 100, step, 1, 1, 2 * step},
        {"need beyond one more step", 20000, 20000, 20000, 1, 40000},
        {"nothing needed", 0, 0, 0, 1, 0},
        {"negative count", 0, 0, -5, 1, 0},
        {"position plus count beyond int", 100, 100, INT_MAX, 0, step},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.what);
        COwnerArchive archive;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(c.written), 0x11);
        if (c.written > 0) {
            ASSERT_EQ(1, archive.SvrWrite(bytes.data(), c.written));
        }
        // The position is set apart from the write, so a case can stand at the end of the buffer
        // with only 100 bytes written.
        archive.SetPosition(c.position);
        // 100 + INT_MAX does not fit an int, so that case must answer 0 and keep the size at one
        // step.
        EXPECT_EQ(c.result, archive.mfCheckBuffer(c.count));
        EXPECT_EQ(c.size, archive.GetBufferSize());
    }
}

TEST(OwnerArchiveTest, WritingLeavesTheDataFollowedByZeros) {
    COwnerArchive archive;
    const unsigned char bytes[] = {1, 2, 3};
    ASSERT_EQ(1, archive.SvrWrite(bytes, 3));
    EXPECT_EQ(3, archive.GetPosition());
    archive.SetPosition(0);
    archive.SvrChangeMode(ARCHIVE_LOAD);  // 01 02 is 513: no version word
    unsigned char all[COwnerArchive::kGrowBytes];
    // The read asks for the whole buffer, so it succeeds only if the switch left the position at
    // 0.
    ASSERT_EQ(1, archive.SvrRead(all, COwnerArchive::kGrowBytes));
    EXPECT_EQ(std::vector<unsigned char>({1, 2, 3, 0, 0}), std::vector<unsigned char>(all, all + 5));
    EXPECT_EQ(0, all[COwnerArchive::kGrowBytes - 1]);
}

TEST(OwnerArchiveTest, ReadsTakeAllOrNothingAndOnlyWhileLoading) {
    COwnerArchive archive;
    unsigned char out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    const unsigned char bytes[] = {5, 0, 0, 0};
    archive.SvrWrite(bytes, 4);
    archive.SetPosition(0);
    EXPECT_EQ(0, archive.SvrRead(out, 1)) << "still writing";
    archive.SvrChangeMode(ARCHIVE_LOAD);
    EXPECT_EQ(0, archive.SvrWrite(bytes, 1)) << "reading now";
    // Three bytes are left: asking for 4 is refused without moving the position or touching out,
    // and asking for 3 then succeeds.
    archive.SetPosition(archive.GetBufferSize() - 3);
    EXPECT_EQ(0, archive.SvrRead(out, 4));
    EXPECT_EQ(archive.GetBufferSize() - 3, archive.GetPosition());
    EXPECT_EQ(0xEE, out[0]);
    EXPECT_EQ(0, archive.SvrRead(out, -1));
    EXPECT_EQ(1, archive.SvrRead(out, 3));
    EXPECT_EQ(0, archive.GetRemaining());
    // A read of zero bytes succeeds even at the very end, unlike the negative count above.
    EXPECT_EQ(1, archive.SvrRead(out, 0));
}

struct VersionCase {
    std::vector<unsigned char> bytes;
    unsigned version;
    int position;  // after switching to reading
    bool old;      // read in the old layout
};

TEST(OwnerArchiveTest, SwitchingToReadingSkipsOnlyARealVersionWord) {
    // The word is little-endian: 0x20 0x4E is 0x4E20, or 20000, the smallest value skipped here.
    // 19999 stays in place as data. 20000 is skipped yet still counts as the old layout, and 20001
    // no longer does.
    const VersionCase cases[] = {
        {{0x1F, 0x4E, 1, 2}, 19999, 0, true},   {{0x20, 0x4E, 1, 2}, 20000, 2, true},
        {{0x21, 0x4E, 1, 2}, 20001, 2, false},  {{0xFF, 0xFF}, 65535, 2, false},
        {{0x02, 0x00, 0x00, 0x00}, 2, 0, true},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        COwnerArchive archive;
        load_into(archive, c.bytes);
        EXPECT_EQ(ARCHIVE_LOAD, archive.GetMode());
        EXPECT_EQ(c.version, archive.GetNowVersion());
        EXPECT_EQ(c.position, archive.GetPosition());
        EXPECT_EQ(c.old, archive.IsOldLayout());
    }
}

TEST(OwnerArchiveTest, TheVersionIsTheFirstTwoBytesWherEverThePositionIs) {
    COwnerArchive archive;
    load_into(archive, {0x20, 0x4E, 9, 9, 9, 9});
    archive.SetPosition(5);
    EXPECT_EQ(20000u, archive.GetNowVersion());
    EXPECT_EQ(5, archive.GetPosition());
}

TEST(OwnerArchiveTest, ModeChangesDependOnThePosition) {
    COwnerArchive writer;
    const unsigned char bytes[] = {0x20, 0x4E, 0, 0};
    writer.SvrWrite(bytes, 4);
    writer.SvrChangeMode(ARCHIVE_LOAD);  // at position 4: nothing happens
    EXPECT_EQ(ARCHIVE_STORE, writer.GetMode());
    EXPECT_EQ(4, writer.GetPosition());

    COwnerArchive reader;
    load_into(reader, {0x20, 0x4E, 0, 0});
    ASSERT_EQ(2, reader.GetPosition());
    reader.SvrChangeMode(ARCHIVE_LOAD);  // reading, not at 0: nothing
    EXPECT_EQ(2, reader.GetPosition());
    reader.SetPosition(0);
    reader.SvrChangeMode(ARCHIVE_LOAD);  // reading at 0: the version word again
    EXPECT_EQ(2, reader.GetPosition());
}

TEST(OwnerArchiveTest, Int32IsLittleEndianTwosComplement) {
    COwnerArchive archive;
    // The first two bytes read as 0x0201, or 513, too small for a version word, so nothing is
    // skipped and the first ReadInt32 starts at byte 0.
    load_into(archive, {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80});
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(1, archive.ReadInt32(a));
    ASSERT_EQ(1, archive.ReadInt32(b));
    ASSERT_EQ(1, archive.ReadInt32(c));
    EXPECT_EQ(0x04030201, a);
    EXPECT_EQ(-1, b);
    EXPECT_EQ(INT_MIN, c);
}

}  // namespace
