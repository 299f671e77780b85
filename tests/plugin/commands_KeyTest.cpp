// An HJ 212-2025 key rotation in the middle of a link, through the loaded
// plug-in with its receive thread: the platform's key setting arrives
// encrypted under the key in use, the script reads the new key out of its
// plaintext and sets it, and the next frame each way uses the new key.
#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Crc.h"
#include "hj212/frame/Frame.h"
#include "tests/plugin/commands_Fixture.h"
#include "tests/support/EncryptedFrame.h"

namespace {

using commandstest::RunningDevice;
using plugintest::frame_around;
using plugintest::wait_for;

const char kFirstKey[] = "0000000000000000";
const char kNewKey[] = "Ab3dEf7hIj1kLm9n";
const char kUpload[] =
    "QN=20260101120000000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=9;"
    "CP=&&DataTime=20260101120000;w01018-Rtd=12.5,w01018-Flag=N&&";
const char kKeySetting[] =
    "QN=20260101120000001;ST=32;CN=1014;PW=123456;MN=010000A8900016F000169DC0;Flag=9;"
    "CP=&&SKCreateTime=20260101120000001,NewSK=Ab3dEf7hIj1kLm9n&&";

// What a platform sends: the CP content encrypted, length and CRC of the
// plaintext.
std::string encrypted(const std::string& segment, const char* key_text) {
    return vantrel::testsupport::encrypted_frame(segment, key_text);
}

class KeyRotation : public RunningDevice {
protected:
    KeyRotation() {
        db.AddString("Key", kFirstKey);
        db.AddInt("Ok", 9);
        db.AddString("Seg", kUpload);
        db.AddInt("SendOk", 9);
        db.AddString("Frame", "");
        db.AddInt("Left", 9);
        db.AddInt("Count", 0);
        db.AddString("Cp", "");
        db.AddString("NewKey", "");
        db.AddInt("Found", 9);
    }
    // Bytes arrive; waits until the receive thread queued n frames.
    bool arrive(const std::string& bytes, int n) {
        link.Push(bytes);
        return wait_for([&] { return command("GetQueueSize(Count)") == 0 && db.Get("Count").i == n; });
    }
    std::string upload() {
        const std::size_t before = link.Writes().size();
        EXPECT_EQ(0, command("Send(Seg,SendOk)"));
        EXPECT_EQ(0, db.Get("SendOk").i);
        return link.Writes().size() == before + 1 ? link.Writes().back() : std::string();
    }
};

TEST_F(KeyRotation, TheNextFrameEachWayUsesTheNewKey) {
    ASSERT_EQ(0, command("SetKey(Key,Ok)"));
    ASSERT_EQ(0, db.Get("Ok").i);
    EXPECT_EQ(encrypted(kUpload, kFirstKey), upload());

    // The key setting, encrypted under the key in use, reaches the script
    // as its plaintext.
    ASSERT_TRUE(arrive(encrypted(kKeySetting, kFirstKey), 1));
    ASSERT_EQ(0, command("GetData(Frame,Left)"));
    EXPECT_EQ(frame_around(kKeySetting), db.Get("Frame").s);
    ASSERT_EQ(0, command("GetValue(Frame,CP,Cp,Found)"));
    ASSERT_EQ(0, command("GetValue(Cp,NewSK,NewKey,Found)"));
    ASSERT_EQ(0, db.Get("Found").i);
    ASSERT_EQ(0, command("SetKey(NewKey,Ok)"));
    ASSERT_EQ(0, db.Get("Ok").i);

    EXPECT_EQ(encrypted(kUpload, kNewKey), upload());
    // A frame under the old key is no frame now; one under the new key is,
    // with no reconnect in between.
    ASSERT_TRUE(arrive(encrypted(kUpload, kFirstKey) + encrypted(kUpload, kNewKey), 1));
    ASSERT_EQ(0, command("GetData(Frame,Left)"));
    EXPECT_EQ(frame_around(kUpload), db.Get("Frame").s);
    EXPECT_EQ(0, db.Get("Left").i);
}

}  // namespace
