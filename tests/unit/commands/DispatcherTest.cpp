#include "tests/support/LinkTestAccess.h"
#include "tests/unit/commands/CommandFixture.h"

namespace {

using commands_test::CommandTest;

class DispatcherTest : public CommandTest {};

// Every row starts from the status left by an earlier failed queue command
// (4), with n and b preset to 99: a command that ran writes 0 to n
// (GetQueueSize) or -1 to b (GetData on the empty queue).
TEST_F(DispatcherTest, Grammar) {
    const struct {
        const char* text;
        int result;
        std::uint32_t status;
        int n;
        int b;
    } cases[] = {
        {"Send", -5, 4, 99, 99},
        {"GetData(a,b", -5, 4, 99, 99},
        {"GetDataa,b)", -5, 4, 99, 99},
        {"", -5, 4, 99, 99},
        {"  getqueuesize ( n )", 0, 0, 0, 99},
        {"GetQueueSize(n)", 0, 0, 0, 99},
        {"GetQueueSize()", -5, 5, 99, 99},
        {"GetQueueSize( )", -5, 5, 99, 99},  // blanks only: no argument
        {"GetData(a,,b)", 0, 0, 99, -1},
        {"GetData(,a,b,)", 0, 0, 99, -1},
        {"GetData(a, ,b)", -5, 5, 99, 99},
        {"GetData(a,b)tail", 0, 0, 99, -1},
        {"GetData(a,b))(", 0, 0, 99, -1},
        {"Get Data(a,b)", -5, 5, 99, 99},
        {"(a,b)", -5, 5, 99, 99},
        {"\tGetData(a,b)", -5, 5, 99, 99},  // a tab is part of the name
        {"TAVO_WRITE(1=2.500000)", -5, 5, 99, 99},
        {")GetData(a,b", -5, 5, 99, 99},
        {"GetData)(a,b", -5, 5, 99, 99},
        {")x(", -5, 5, 99, 99},
        {"GETDATA(a,b)", 0, 0, 99, -1},
        {"GetQueueSIZE(n)", 0, 0, 0, 99},
        {"GetQueue(n)", -5, 5, 99, 99},
        {"GetQueueSizes(n)", -5, 5, 99, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        db.AddInt("n", 99);
        db.AddString("a", "old");
        db.AddInt("b", 99);
        vantrel::testsupport::LinkAccess::status(system) = 4;
        db.reset_calls();
        EXPECT_EQ(Run(c.text), c.result);
        EXPECT_EQ(status(), c.status);
        if (c.result == -5) {
            EXPECT_EQ(host_calls(), 0) << "a refused command touched a host variable";
        }
        EXPECT_EQ(db.Get("n").i, c.n);
        EXPECT_EQ(db.Get("b").i, c.b);
        if (c.b == 99) {
            EXPECT_EQ(db.Get("a").s, "old");
        }
    }
}

// Argument counts of every command, with names in any case. A refused count
// reads and writes no host variable.
TEST_F(DispatcherTest, ArgumentCounts) {
    const struct {
        const char* name;
        int min;
        int max;
    } commands[] = {
        {"MakeProtocol", 2, 2}, {"makeprotocol", 2, 2}, {"Send", 2, 3},    {"SEND", 2, 3},    {"GetValue", 4, 4},
        {"gETvALUE", 4, 4},     {"GetQueueSize", 1, 1}, {"GetData", 2, 2}, {"getdata", 2, 2},
    };
    std::size_t sends = 0;
    for (const auto& c : commands) {
        for (int count = 0; count <= 5; ++count) {
            std::string text = std::string(c.name) + "(";
            for (int i = 0; i < count; ++i) text += (i ? ",x" : "x") + std::to_string(i);
            text += ")";
            SCOPED_TRACE(text);
            db.reset_calls();
            const int result = Run(text);
            if (count >= c.min && count <= c.max) {
                EXPECT_NE(result, -5);
                if (c.min == 2 && c.max == 3) ++sends;
            } else {
                EXPECT_EQ(result, -5);
                EXPECT_EQ(status(), 5u);
                EXPECT_EQ(host_calls(), 0);
            }
        }
    }
    EXPECT_EQ(link.Writes().size(), sends) << "a refused Send sent something";
}

TEST_F(DispatcherTest, StatusFollowsEachCommand) {
    db.AddInt("n", 0);
    EXPECT_EQ(Run("GetQueueSize(missing)"), -4);
    EXPECT_EQ(status(), 4u);
    EXPECT_EQ(Run("GetQueueSize"), -5);
    EXPECT_EQ(status(), 4u);
    EXPECT_EQ(Run("Nope(n)"), -5);
    EXPECT_EQ(status(), 5u);
    EXPECT_EQ(Run("GetQueueSize(n)"), 0);
    EXPECT_EQ(status(), 0u);
}

// Commands that report their outcome in variables still return 0 when the
// variables cannot be written; the queue commands cannot.
TEST_F(DispatcherTest, WithoutDatabase) {
    data.m_pRtdb = nullptr;
    EXPECT_EQ(Run("GetValue(QN=5,QN,V,F)"), 0);
    EXPECT_EQ(Run("MakeProtocol(T,R)"), 0);
    EXPECT_EQ(Run("GetQueueSize(n)"), -4);
    EXPECT_EQ(Run("GetData(f,r)"), -4);
    EXPECT_EQ(status(), 4u);
    // Send resolves the empty segment and still sends its frame.
    EXPECT_EQ(Run("Send(D,S)"), 0);
    ASSERT_EQ(link.Writes().size(), 1u);
    EXPECT_EQ(link.Writes()[0], "##0000FFFF\r\n");
}

TEST_F(DispatcherTest, LinkObjectWithoutDriver) {
    system.set_host_data(nullptr);
    EXPECT_EQ(Run("GetValue(QN=5,QN,V,F)"), 0);
    EXPECT_EQ(Run("Send(abc,S)"), 0);
    EXPECT_EQ(Run("GetQueueSize(n)"), -4);
    EXPECT_EQ(host_calls(), 0);
    EXPECT_TRUE(link.Writes().empty());
}

}  // namespace
