// Filling templates and sending frames, through the loaded plug-in.
#include "tests/plugin/commands_Fixture.h"

namespace {

using commandstest::RunningDevice;
using plugintest::frame_around;

class UploadCommands : public RunningDevice {
protected:
    void SetUp() override {
        RunningDevice::SetUp();
        db.AddInt("Flow", 42);
        db.AddDouble("CodValue", 12.5);
        db.AddString("Tag", "Flow-1");
        db.AddInt("B", 5);
        db.AddString("StationId", "A1B2C3");
        db.AddString("Now", "20240101120000");
        db.AddInt("Ok", 99);
        db.AddString("F", "");
    }
};

TEST_F(UploadCommands, MakeProtocolFillsTemplates) {
    // A piece between the separators ; and , is replaced where a variable name is the whole piece
    // or stands after its only =. DataTime=Now stays because its piece, CP=&&DataTime=Now, has two
    // =, as x=Flow=1 does. Names match whole, so AB=B changes only the value. Inserted text is not
    // searched again: Tag gives Flow-1, not 42-1. Blanks around a name are kept.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"ST=32;CN=2011;MN=StationId;CP=&&DataTime=Now;w01018-Rtd=CodValue,w01018-Flag=N&&",
         "ST=32;CN=2011;MN=A1B2C3;CP=&&DataTime=Now;w01018-Rtd=12.5,w01018-Flag=N&&"},
        {"ST=32;CN=2011;MN=StationId", "ST=32;CN=2011;MN=A1B2C3"},
        {",;;", ""},
        {"Flow;CodValue", "42;12.5"},
        {"a=Flow, b = CodValue ;", "a=42, b = 12.5 ;"},
        {"x=Flow=1", "x=Flow=1"},
        {"AB=B", "AB=5"},
        {"Tag;Flow", "Flow-1;42"},
        {"a=Flow; ;b=B", "a=42; ;b=5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        db.AddString("T", c.text);
        db.AddString("R", "old");
        EXPECT_EQ(0, command("MakeProtocol(T,R)"));
        EXPECT_EQ(c.result, db.Get("R").s);
    }
}

TEST_F(UploadCommands, SendWritesTheFrameWithTheTimeParameter) {
    // In the last case the raised three is two bytes in UTF-8 and four in GB18030, so the segment
    // is 7 + 1 + 7 = 15 bytes on the link, against 11 in the variable.
    const struct {
        std::string segment;
        std::string wire;
    } cases[] = {
        {"ST=32;CN=2011;CP=&&&&", "##0021ST=32;CN=2011;CP=&&&&3480\r\n"},
        {"", "##0000FFFF\r\n"},
        {"abc", "##0003abcD701\r\n"},
        // GB18030 on the link; length and CRC over those 15 bytes.
        {"U=m\xc2\xb3;V=m\xc2\xb3", frame_around("U=m\x81\x30\x85\x36;V=m\x81\x30\x85\x36")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        db.AddString("D", c.segment);
        db.AddInt("Ok", 99);
        const std::size_t before = link.Writes().size();
        EXPECT_EQ(0, command("Send(D,Ok,F)"));
        ASSERT_EQ(before + 1, link.Writes().size());
        EXPECT_EQ(c.wire, link.Writes().back());
        EXPECT_EQ(static_cast<int>(c.wire.size()), link.WriteLengthArgs().back());
        EXPECT_EQ(kTimeParam, link.WriteTimeParams().back());
        EXPECT_EQ(0, db.Get("Ok").i);
    }
    // F still holds the last case: the segment in UTF-8 as the script gave it, but with the length
    // and CRC of the bytes sent. substr(21) skips 6 bytes of header and 15 of segment, which
    // leaves the CRC and the line end.
    EXPECT_EQ("##0015U=m\xc2\xb3;V=m\xc2\xb3" + frame_around("U=m\x81\x30\x85\x36;V=m\x81\x30\x85\x36").substr(21),
              db.Get("F").s);
}

TEST_F(UploadCommands, MakeProtocolThenSend) {
    db.AddString("T", "ST=32;CN=2011;MN=StationId");
    db.AddString("Seg", "");
    ASSERT_EQ(0, command("MakeProtocol(T,Seg)"));
    ASSERT_EQ(0, command("Send(Seg,Ok)"));
    ASSERT_EQ(1u, link.Writes().size());
    EXPECT_EQ(frame_around("ST=32;CN=2011;MN=A1B2C3"), link.Writes()[0]);
}

// The command returns 0 in both failures; only Ok tells of them. Text that cannot be converted
// never reaches the link, so the single length recorded at the end belongs to the write that the
// link refused.
TEST_F(UploadCommands, FailuresGoToTheStatusVariable) {
    db.AddString("D", "\xff\xfe");  // not UTF-8
    EXPECT_EQ(0, command("Send(D,Ok)"));
    EXPECT_EQ(-1, db.Get("Ok").i);
    db.AddString("D", "abc");
    link.FailWrites(1);
    EXPECT_EQ(0, command("Send(D,Ok)"));
    EXPECT_EQ(-1, db.Get("Ok").i);
    EXPECT_EQ(1u, link.WriteLengthArgs().size());  // the refused write only
}

}  // namespace
