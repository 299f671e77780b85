/*
 * Drives GetQueueSize and GetData against frames that enter through the link object's receive
 * path. GetData takes the oldest frame out, stores it in one host variable and then stores the
 * number of frames left in another. The tests cover order, the limit of the queue, conversion to
 * the variable's type, and what is left behind when an output cannot be written.
 */
#include "tests/support/LinkTestAccess.h"
#include "tests/unit/commands/CommandFixture.h"

namespace {

using commands_test::CommandTest;
using commands_test::reference_frame;

class QueueCommandsTest : public CommandTest {
protected:
    // Through the receive path, as frames arrive from the link.
    void receive(const std::string& segment) {
        const std::string frame = reference_frame(segment);
        vantrel::testsupport::LinkAccess::receive_bytes(system, frame.data(), frame.size());
    }
};

TEST_F(QueueCommandsTest, EmptyQueue) {
    db.AddInt("n", 99);
    db.AddString("f", "old");
    db.AddInt("r", 99);
    // The old status, like the preset variables, must be replaced: reading an empty queue counts
    // as success.
    vantrel::testsupport::LinkAccess::status(system) = 5;
    EXPECT_EQ(Run("GetQueueSize(n)"), 0);
    EXPECT_EQ(db.Get("n").i, 0);
    EXPECT_EQ(Run("GetData(f,r)"), 0);
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(db.Get("f").s, "");
    // -1 marks that there was no frame to take, as distinct from 0, which comes with the last
    // frame taken.
    EXPECT_EQ(db.Get("r").i, -1);
}

TEST_F(QueueCommandsTest, OldestFirstWithRemainingCount) {
    db.AddInt("n", 0);
    db.AddString("f", "");
    db.AddInt("r", 0);
    receive("ST=32;CN=2011;CP=&&&&");
    receive("QN=2");
    receive("QN=3");
    EXPECT_EQ(Run("GetQueueSize(n)"), 0);
    EXPECT_EQ(db.Get("n").i, 3);
    const struct {
        std::string frame;
        // The count is taken after removal, so three frames give 2, 1 and 0. Further reads keep
        // giving an empty frame and -1.
        int remaining;
    } expected[] = {
        {"##0021ST=32;CN=2011;CP=&&&&3480\r\n", 2},  // the whole frame, not the segment
        {reference_frame("QN=2"), 1},
        {reference_frame("QN=3"), 0},
        {"", -1},
        {"", -1},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.remaining);
        EXPECT_EQ(Run("GetData(f,r)"), 0);
        EXPECT_EQ(db.Get("f").s, e.frame);
        EXPECT_EQ(db.Get("r").i, e.remaining);
    }
}

TEST_F(QueueCommandsTest, FullQueueKeepsTheNewest) {
    db.AddInt("n", 0);
    db.AddString("f", "");
    db.AddInt("r", 0);
    // The queue holds 64 frames, so the 65th pushes out "QN=1". The oldest left is "QN=2", and
    // taking it leaves 63.
    for (int i = 1; i <= 65; ++i) receive("QN=" + std::to_string(i));
    EXPECT_EQ(Run("GetQueueSize(n)"), 0);
    EXPECT_EQ(db.Get("n").i, 64);
    EXPECT_EQ(Run("GetData(f,r)"), 0);
    EXPECT_EQ(db.Get("f").s, reference_frame("QN=2"));
    EXPECT_EQ(db.Get("r").i, 63);
}

TEST_F(QueueCommandsTest, CountInEveryVariableType) {
    receive("QN=1");
    receive("QN=2");
    db.AddString("s", "");
    db.AddDouble("d", 0);
    EXPECT_EQ(Run("GetQueueSize(s)"), 0);
    EXPECT_EQ(Run("GetQueueSize(d)"), 0);
    EXPECT_EQ(db.Get("s").s, "2");
    EXPECT_EQ(db.Get("d").d, 2.0);
}

// A frame begins with "##", which is no number, so an integer variable receives 0. That counts as
// a successful write, and the frame is gone from the queue.
TEST_F(QueueCommandsTest, IntegerFrameVariableReadsZero) {
    receive("QN=1");
    db.AddInt("f", 5);
    db.AddInt("r", 5);
    EXPECT_EQ(Run("GetData(f,r)"), 0);
    EXPECT_EQ(db.Get("f").i, 0);
    EXPECT_EQ(db.Get("r").i, 0);
    EXPECT_EQ(queue_size(), 0u);
}

TEST_F(QueueCommandsTest, OutputsThatCannotBeWritten) {
    // GetQueueSize removes nothing, so a failure leaves both frames. GetData has already taken its
    // frame when a write fails, so one remains. If the frame itself cannot be stored, the count is
    // not written either and r keeps its 99.
    const struct {
        const char* what;
        const char* command;
        bool fail_string_twice;
        std::size_t queue_after;
        const char* f_after;
        int r_after;
    } cases[] = {
        {"count variable unknown", "GetQueueSize(missing)", false, 2, "old", 99},
        {"count variable untyped", "GetQueueSize(u)", false, 2, "old", 99},
        {"frame variable unknown: the frame is lost", "GetData(missing,r)", false, 1, "old", 99},
        {"frame variable refuses twice", "GetData(f,r)", true, 1, "old", 99},
        {"remaining variable unknown", "GetData(f,missing)", false, 1, "##0004QN=1", 99},
        {"remaining variable untyped", "GetData(f,u)", false, 1, "##0004QN=1", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Earlier rows leave frames behind, so the queue is emptied first. The inner block
            // releases the lock before receive adds new ones.
            std::lock_guard<HJ::Mutex> lock(vantrel::testsupport::LinkAccess::mutex(system));
            vantrel::testsupport::LinkAccess::recv_queue(system).clear();
        }
        receive("QN=1");
        receive("QN=2");
        db.AddString("f", "old");
        db.AddInt("r", 99);
        db.AddUntyped("u", 7);
        // Two refusals use up both the write and its single retry.
        if (c.fail_string_twice) db.fail_slot(vantrel::standin::kSetStringByName, 2);
        vantrel::testsupport::LinkAccess::status(system) = 0;
        EXPECT_EQ(Run(c.command), -4);
        EXPECT_EQ(status(), 4u);
        EXPECT_EQ(queue_size(), c.queue_after);
        // Ten characters cover "##", the four length digits and "QN=1", enough to tell the first
        // frame from the second.
        EXPECT_EQ(db.Get("f").s.substr(0, 10), c.f_after);
        EXPECT_EQ(db.Get("r").i, c.r_after);
        db.fail_slot(vantrel::standin::kSetStringByName, 0);
    }
}

// One refusal on each output is absorbed by the retry, so the command succeeds and both variables
// hold their values.
TEST_F(QueueCommandsTest, RetriedWriteCountsAsWritten) {
    receive("QN=1");
    db.AddString("f", "");
    db.AddInt("r", 9);
    db.fail_slot(vantrel::standin::kSetStringByName, 1);
    db.fail_slot(vantrel::standin::kSetIntByName, 1);
    EXPECT_EQ(Run("GetData(f,r)"), 0);
    EXPECT_EQ(db.Get("f").s, reference_frame("QN=1"));
    EXPECT_EQ(db.Get("r").i, 0);
}

}  // namespace
