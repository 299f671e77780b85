// Numbers through the loaded plug-in while the host runs under a locale
// whose decimal separator is a comma (a field separator of HJ 212), set
// for the whole process or for the host's own thread only.
#include <memory>

#include "tests/plugin/commands_Fixture.h"
#include "tests/support/CommaLocale.h"

namespace {

using commandstest::RunningDevice;
using plugintest::frame_around;
using vantrel::testsupport::CommaLocale;

// The test runs once per locale scope. The device is initialised and linked before the locale
// changes, so the commands are what runs with the comma in force, and a locale that cannot be set
// fails the set-up.
class NumbersUnderACommaLocale : public RunningDevice, public ::testing::WithParamInterface<CommaLocale::Scope> {
protected:
    void SetUp() override {
        RunningDevice::SetUp();
        locale = std::make_unique<CommaLocale>(GetParam());
        ASSERT_EQ("", locale->error());
    }
    // Drops the locale while the device and the link still exist, ahead of the destruction of the
    // fixture's members.
    void TearDown() override { locale.reset(); }

    std::unique_ptr<CommaLocale> locale;
};

TEST_P(NumbersUnderACommaLocale, TemplatesFramesAndWritesUseAPoint) {
    db.AddDouble("X", 12.5);
    db.AddInt("I", 7);
    db.AddString("T", "k=X;i=I");
    db.AddString("R", "");
    ASSERT_EQ(0, command("MakeProtocol(T,R)"));
    EXPECT_EQ("k=12.5;i=7", db.Get("R").s);

    db.AddString("F", "");
    db.AddInt("Ok", 99);
    // X is a double sent as a segment of its own: Send prints it with six decimals, 12.500000,
    // where MakeProtocol above puts the short 12.5.
    ASSERT_EQ(0, command("Send(X,Ok,F)"));
    ASSERT_EQ(1u, link.Writes().size());
    EXPECT_EQ(frame_around("12.500000"), link.Writes()[0]);
    EXPECT_EQ(frame_around("12.500000"), db.Get("F").s);
    EXPECT_EQ(0, db.Get("Ok").i);

    const struct {
        const char* key;
        double value;
    } reads[] = {{"a", 12.5}, {"b", -0.25}, {"c", 1000.0}};
    // A conversion that follows the comma would stop at the point and read 12.5 as 12. The three
    // values are exact in binary, so EXPECT_EQ can compare them.
    db.AddString("Seg", "a=12.5;b=-0.25;c=1e3");
    for (const auto& r : reads) {
        SCOPED_TRACE(r.key);
        // V starts at 99.0 so that a command that writes nothing fails. The key is passed through
        // the variable Key, and its string is what is looked up.
        db.AddDouble("V", 99.0);
        db.AddString("Key", r.key);
        ASSERT_EQ(0, command("GetValue(Seg,Key,V,Ok)"));
        EXPECT_EQ(0, db.Get("Ok").i);
        EXPECT_EQ(r.value, db.Get("V").d);
    }
}

INSTANTIATE_TEST_SUITE_P(HostLocale, NumbersUnderACommaLocale,
                         ::testing::Values(CommaLocale::Scope::Process, CommaLocale::Scope::Thread),
                         [](const ::testing::TestParamInfo<CommaLocale::Scope>& param_info) {
                             return param_info.param == CommaLocale::Scope::Process ? "SetForTheProcess"
                                                                                    : "SetForTheHostThread";
                         });

}  // namespace
