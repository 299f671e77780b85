// Sizing of the driver object's three value tables.
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "driver/device/DevCtrl.h"
#include "hostbridge/ResultCodes.h"
#include "standin/classkit/CStringArrayProbe.h"
#include "tests/support/RecordingRtdb.h"
#include "tests/unit/device/DevCtrlTestAccess.h"

namespace {

// Checks that the three tables have the same length and returns it, so callers compare a single
// number.
int sizes(CDevCtrl& dev) {
    const int size = CDevCtrl_test_access::m_arValue(dev).GetSize();
    EXPECT_EQ(size, CDevCtrl_test_access::m_arCollectCode(dev).GetSize());
    EXPECT_EQ(size, CStringArrayProbe::Size(CDevCtrl_test_access::m_strArValue(dev)));
    return size;
}

TEST(InitValueArray, SequenceOfSizings) {
    struct Step {
        int n;
        int result;
        // In the cases below this is channel_count + 1, because entry 0 exists beside the
        // channels' own entries.
        int size;
        int channel_count;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // A count of 0 or less does not shrink sized tables: after 8 they stay at 9 entries. On a new
    // object it creates entry 0 and moves the channel count from -1 to 0.
    const Case cases[] = {
        {"0 on a new object, then 8, then 0", {{0, kOk, 1, 0}, {8, kOk, 9, 8}, {0, kOk, 9, 8}}},
        {"negative on a new object still gives entry 0", {{-1, kOk, 1, 0}, {-7, kOk, 1, 0}}},
        {"negative keeps a sized table", {{4, kOk, 5, 4}, {-1, kOk, 5, 4}}},
        {"shrinks and grows", {{8, kOk, 9, 8}, {2, kOk, 3, 2}, {2, kOk, 3, 2}, {5, kOk, 6, 5}}},
        {"INT_MAX cannot be sized and changes nothing", {{3, kOk, 4, 3}, {INT_MAX, kNoResources, 4, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vantrel::testsupport::RecordingRtdb db;
        CDevCtrl dev("Dev1", &db);
        EXPECT_EQ(-1, CDevCtrl_test_access::m_nChannelCount(dev));
        EXPECT_EQ(0, sizes(dev));
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.n);
            // INT_MAX channels would need one entry more than an int can count, so that step must
            // fail with the sizes and the channel count as before.
            EXPECT_EQ(s.result, CDevCtrl_test_access::_InitValueArray(dev, s.n));
            EXPECT_EQ(s.size, sizes(dev));
            EXPECT_EQ(s.channel_count, CDevCtrl_test_access::m_nChannelCount(dev));
        }
    }
}

TEST(InitValueArray, ResizingKeepsEntriesAndZeroesNewOnes) {
    vantrel::testsupport::RecordingRtdb db;
    CDevCtrl dev("Dev1", &db);
    ASSERT_EQ(kOk, CDevCtrl_test_access::_InitValueArray(dev, 2));
    // Two channels give entries 0 to 2. Index 2 is thus the last entry before the growth, and
    // index 4 the last one after it.
    CDevCtrl_test_access::m_arValue(dev)[1] = 4.5;
    CDevCtrl_test_access::m_strArValue(dev)[2] = "x";
    ASSERT_EQ(kOk, CDevCtrl_test_access::_InitValueArray(dev, 4));
    EXPECT_EQ(4.5, CDevCtrl_test_access::m_arValue(dev)[1]);
    EXPECT_STREQ("x", CDevCtrl_test_access::m_strArValue(dev)[2]);
    EXPECT_EQ(0.0, CDevCtrl_test_access::m_arValue(dev)[4]);
    EXPECT_EQ(0, CDevCtrl_test_access::m_arCollectCode(dev)[4]);
    EXPECT_EQ(0, CDevCtrl_test_access::m_strArValue(dev)[4].GetLength());
}

TEST(InitValueArray, CallersSizeTheTables) {
    vantrel::testsupport::RecordingRtdb db;
    CDevCtrl dev("Dev1", &db);
    const int refs[4] = {1, 2, 3, 4};
    // A count of 0 is refused without any sizing, so the tables are still empty afterwards.
    EXPECT_EQ(kInvalidArgument, dev.ChannelRefChange(refs, 0));
    EXPECT_EQ(0, sizes(dev));
    EXPECT_EQ(kOk, dev.ChannelRefChange(refs, 4));
    EXPECT_EQ(5, sizes(dev));
    // A command only makes sure entry 0 exists.
    CDevCtrl other("Dev2", &db);
    // No link was attached, so the command fails, yet entry 0 has been created and holds 5.0.
    EXPECT_EQ(kNoLink, other.DevIOCtrl("x"));
    EXPECT_EQ(1, sizes(other));
    EXPECT_EQ(5.0, CDevCtrl_test_access::m_arValue(other)[0]);
}

}  // namespace
