// SetKey, SetEncoding and SetEncrypted, and what they change in Send and on
// the receive path: HJ 212-2025 frames with SM4-encrypted CP content whose
// length field and CRC are the plaintext's.
#include <string>

#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Crc.h"
#include "hj212/frame/Frame.h"
#include "tests/support/EncryptedFrame.h"
#include "tests/support/Hex.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/unit/commands/CommandFixture.h"

namespace {

using vantrel::testsupport::hex_to_text;

using commands_test::CommandTest;
using commands_test::reference_frame;
using vantrel::testsupport::encrypted_frame;

const char kKeyZero[] = "0000000000000000";
const char kKeyOther[] = "Ab3dEf7hIj1kLm9n";

// Appendix A.2 of HJ 212-2025, example 3 and its encryption (example 4).
const char kMinute[] =
    "QN=20240520210700000;ST=31;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&DataTime=20240520210600;"
    "a01011-Min=1.35,a01011-Avg=1.35,a01011-Max=1.35,a01011-Flag=N;a01014-Min=3.20,a01014-Avg=3.20,a01014-Max=3.20,"
    "a01014-Flag=N&&";
const char kMinuteCipherHex[] =
    "E43E159ACFAB242CB53155FB8B9281A1A242577ABFAED881BE88B72D69FC55ED1A80119FAAC8B3CD33D285CC76F57F2CA7F88B9573C6647E"
    "0F07E24609BD6B63EB20C5B9784F28E71D2F4994FF61D9E13B391A1D2A454B65388D5D9435DBF021528C7BF9755EF16518710C0CAC0ADEF9C"
    "5156CD0A5A17674AC0ED2ABC40023E9EF70128554B82438E91ADCE98A0D03A4";
const char kMinuteHeader[] = "QN=20240520210700000;ST=31;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&";

class SettingTest : public CommandTest {
protected:
    SettingTest() {
        db.AddString("Key", kKeyZero);
        db.AddString("Seg", kMinute);
        db.AddString("Enc", "");
        db.AddString("List", "");
        db.AddInt("Ok", 9);
        db.AddInt("SendOk", 9);
        db.AddString("Copy", "");
        db.AddString("Frame", "");
        db.AddInt("Left", 9);
    }

    // Sends Seg and returns the bytes written.
    std::string send() {
        const std::size_t before = link.Writes().size();
        EXPECT_EQ(Run("Send(Seg,SendOk,Copy)"), 0);
        EXPECT_EQ(db.Get("SendOk").i, 0);
        return link.Writes().size() == before + 1 ? link.Writes().back() : std::string("<nothing sent>");
    }
    // Feeds bytes to the receive path and takes what was queued ("" if none).
    std::string receive(const std::string& bytes) {
        vantrel::testsupport::LinkAccess::receive_bytes(system, bytes.data(), bytes.size());
        db.AddString("Frame", "");
        EXPECT_EQ(Run("GetData(Frame,Left)"), 0);
        return db.Get("Frame").s;
    }
    void set_key(const char* text) {
        db.AddString("Key", text);
        ASSERT_EQ(Run("SetKey(Key,Ok)"), 0);
        ASSERT_EQ(db.Get("Ok").i, 0);
    }
};

TEST_F(SettingTest, SettingsTakeWhatTheyNameAndRefuseTheRest) {
    const struct {
        const char* command;
        const char* var;
        const char* value;
        int ok;
    } rows[] = {
        {"SetKey(Key,Ok)", "Key", kKeyZero, 0},
        {"SetKey(Key,Ok)", "Key", "0123456789abcdefFEDCBA9876543210", 0},
        {"SetKey(Key,Ok)", "Key", "", 0},  // no key
        {"SetKey(Key,Ok)", "Key", "short", -1},
        {"SetKey(Key,Ok)", "Key", "000000000000000 ", -1},
        {"SetEncoding(Enc,Ok)", "Enc", "GB18030", 0},
        {"SetEncoding(Enc,Ok)", "Enc", "utf-8", 0},
        {"SetEncoding(Enc,Ok)", "Enc", "UTF8", 0},
        {"SetEncoding(Enc,Ok)", "Enc", "latin1", -1},
        {"SetEncoding(Enc,Ok)", "Enc", "", -1},
        {"SetEncrypted(List,Ok)", "List", "2000-2999;1014;3020", 0},
        {"SetEncrypted(List,Ok)", "List", "2011, 2051 9011", 0},
        {"SetEncrypted(List,Ok)", "List", "none", 0},
        {"SetEncrypted(List,Ok)", "List", "", 0},
        {"SetEncrypted(List,Ok)", "List", "2999-2000", -1},
        {"SetEncrypted(List,Ok)", "List", "20110", -1},
        {"SetEncrypted(List,Ok)", "List", "2011-", -1},
        {"SetEncrypted(List,Ok)", "List", "none;2011", -1},
        {"SetEncrypted(List,Ok)", "List", "CN2011", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + r.value);
        db.AddString(r.var, r.value);
        db.AddInt("Ok", 9);
        EXPECT_EQ(Run(r.command), 0);
        EXPECT_EQ(status(), 0u);
        EXPECT_EQ(db.Get("Ok").i, r.ok);
    }
    // Each is a command of two arguments, like any other.
    EXPECT_EQ(Run("SetKey(Key)"), -5);
    EXPECT_EQ(Run("SetEncoding(Enc,Ok,Ok)"), -5);
    // A literal stands for its own text.
    EXPECT_EQ(Run("SetEncrypted(2011;2051,Ok)"), 0);
    EXPECT_EQ(db.Get("Ok").i, 0);
}

TEST_F(SettingTest, WithoutAKeyEverySegmentGoesOutPlain) { EXPECT_EQ(send(), reference_frame(kMinute)); }

// HJ 212-2025's appendix A as one table: A.1 (a plain request), A.2's
// example 1 and 3 (plaintext), whose frames under the key of sixteen "0"
// are examples 2 and 4; each sent by the driver and taken back by it.
TEST_F(SettingTest, AppendixFramesBothWays) {
    const std::string a1 = "QN=20240601085857223;ST=32;CN=1011;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&&&";
    const std::string example1 =
        std::string(kMinuteHeader) +
        "DataTime=20240520210600;a01011-Min=1.35,a01011-Avg=1.35,a01011-Max=1.35,a01011-Flag=N;a01012-Min=9.3,"
        "a01012-Avg=9.3,a01012-Max=9.3,a01012-Flag=N;a01014-Min=3.20,a01014-Avg=3.211,a01014-Max=3.212,"
        "a01014-Flag=N&&";
    const char* example2_cipher =
        "E43E159ACFAB242CB53155FB8B9281A1A242577ABFAED881BE88B72D69FC55ED1A80119FAAC8B3CD33D285CC76F57F2CA7F88B9573C6"
        "647E0F07E24609BD6B63EB20C5B9784F28E71D2F4994FF61D9E1C2B3075592B4D1E09C4D8BB27BE97B559E3DA6643781A6F477769DEEB0"
        "09B10DFFF3426922725D607DC4480F0CAC5F70DB2587B124BCB281592721D6E4BC180A97E5E111499CBE822E31C8D7761553543AA24207"
        "C290997BBDE64F9266BC5F529A172E381C1D898CA1A0D771A914A7B2D7467C70B94F1D4A7B0350A48DBF8B41";
    const struct {
        const char* name;
        std::string plaintext;
        std::string wire;
    } rows[] = {
        {"A.1", a1, "##0087" + a1 + "2200\r\n"},
        {"A.2 example 1 to 2", example1,
         "##0295" + std::string(kMinuteHeader) + hex_to_text(example2_cipher) + "&&2200\r\n"},
        {"A.2 example 3 to 4", kMinute,
         "##0234" + std::string(kMinuteHeader) + hex_to_text(kMinuteCipherHex) + "g=N&&B541\r\n"},
    };
    set_key(kKeyZero);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        db.AddString("Seg", r.plaintext);
        EXPECT_EQ(send(), r.wire);
        // The host keeps the plaintext between the same fields.
        EXPECT_EQ(db.Get("Copy").s, reference_frame(r.plaintext));
        // The driver's own receive path takes it back as the plaintext frame.
        EXPECT_EQ(receive(r.wire), reference_frame(r.plaintext));
    }
}

TEST_F(SettingTest, OnlyTheEncryptedCommandsAreEncrypted) {
    set_key(kKeyZero);
    // Each CP content holds a whole block at least, so encryption shows.
    const std::string answer = "QN=20240520210700000;ST=91;CN=9011;PW=123456;MN=1;Flag=8;CP=&&QnRtn=1;Note=twenty&&";
    const std::string key_request =
        "QN=20240520210700000;ST=32;CN=1014;PW=123456;MN=1;Flag=9;CP=&&SKCreateTime=20260101120000000&&";
    const std::string info =
        "QN=20240520210700000;ST=32;CN=3020;PW=123456;MN=1;Flag=8;CP=&&DataTime=20260101120000;i12001-Info=1&&";
    // CN in the data, not the header, does not count.
    const std::string fake_cn = "QN=1;ST=32;CP=&&CN=2011;a=1&&";
    const struct {
        std::string list;
        std::string segment;
        bool encrypted;
    } rows[] = {
        {"2000-2999;1014;3020", kMinute, true},
        {"2000-2999;1014;3020", answer, false},
        {"2000-2999;1014;3020", key_request, true},
        {"2000-2999;1014;3020", info, true},
        {"2000-2999;1014;3020", fake_cn, false},
        {"none", kMinute, false},
        {"9011", answer, true},
        {"9011", kMinute, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.list + " " + r.segment);
        db.AddString("List", r.list);
        ASSERT_EQ(Run("SetEncrypted(List,Ok)"), 0);
        db.AddString("Seg", r.segment);
        const std::string wire = send();
        EXPECT_EQ(wire, r.encrypted ? encrypted_frame(r.segment, kKeyZero) : reference_frame(r.segment));
        EXPECT_EQ(r.encrypted, wire != reference_frame(r.segment));
    }
}

// A key rotation in the middle of a link: the next frame each way uses
// the new key, a frame under the old one is no longer taken, and removing
// the key brings back the plain link.
TEST_F(SettingTest, ANewKeyHoldsFromTheNextFrame) {
    set_key(kKeyZero);
    EXPECT_EQ(send(), encrypted_frame(kMinute, kKeyZero));
    EXPECT_EQ(receive(encrypted_frame(kMinute, kKeyZero)), reference_frame(kMinute));

    set_key(kKeyOther);
    EXPECT_EQ(send(), encrypted_frame(kMinute, kKeyOther));
    EXPECT_EQ(receive(encrypted_frame(kMinute, kKeyZero)), "");
    EXPECT_EQ(receive(encrypted_frame(kMinute, kKeyOther)), reference_frame(kMinute));

    // A refused key leaves the one in use.
    db.AddString("Key", "not a key");
    ASSERT_EQ(Run("SetKey(Key,Ok)"), 0);
    EXPECT_EQ(db.Get("Ok").i, -1);
    EXPECT_EQ(send(), encrypted_frame(kMinute, kKeyOther));

    set_key("");
    EXPECT_EQ(send(), reference_frame(kMinute));
    EXPECT_EQ(receive(encrypted_frame(kMinute, kKeyOther)), "");
    EXPECT_EQ(receive(reference_frame(kMinute)), reference_frame(kMinute));
}

TEST_F(SettingTest, EncodingDecidesTheBytesThatLengthAndCrcCount) {
    const std::string utf8 = "QN=1;ST=32;CN=3020;CP=&&i21001-Info=//\xe6\xb5\x8b\xe8\xaf\x95//&&";
    const std::string gb = "QN=1;ST=32;CN=3020;CP=&&i21001-Info=//\xb2\xe2\xca\xd4//&&";
    db.AddString("Seg", utf8);
    EXPECT_EQ(send(), reference_frame(gb));  // GB18030 by default

    db.AddString("Enc", "UTF-8");
    ASSERT_EQ(Run("SetEncoding(Enc,Ok)"), 0);
    EXPECT_EQ(send(), reference_frame(utf8));

    // Encrypted, the cipher covers the bytes of the chosen encoding.
    set_key(kKeyZero);
    EXPECT_EQ(send(), encrypted_frame(utf8, kKeyZero));

    // Text that is not UTF-8 is not sent in either encoding.
    db.AddString("Seg", "QN=1;ST=32;CN=2011;CP=&&a=\xff&&");
    const std::size_t before = link.Writes().size();
    EXPECT_EQ(Run("Send(Seg,SendOk)"), 0);
    EXPECT_EQ(db.Get("SendOk").i, -1);
    EXPECT_EQ(link.Writes().size(), before);

    db.AddString("Enc", "GB18030");
    ASSERT_EQ(Run("SetEncoding(Enc,Ok)"), 0);
    set_key("");
    db.AddString("Seg", utf8);
    EXPECT_EQ(send(), reference_frame(gb));
}

}  // namespace
