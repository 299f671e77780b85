/*
 * Checks that SecretMask replaces key material with *** in texts and JSON events. mask() both
 * rewrites a text and remembers literal keys it finds, so a mask's answers depend on what it was
 * shown before; the tests use a fresh mask wherever cases must not influence one another.
 * set_variables() tells it which names are variables, learn() marks the variable that a SetKey
 * command names, and remember() adds a key directly. secret_mask_of() builds a mask from a project
 * and its script's declarations.
 */
#include "tools/hostrt/SecretMask.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tools/hostrt/ProjectFile.h"

namespace vantrel::host {
namespace {

const std::string kKey = "Ab3dEf7hIj1kLm9n";
const std::string kHexKey = "0123456789abcdef0123456789ABCDEF";

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// These names separate a variable from a literal: SetKey(Sm4Key,Ok) keeps its argument, while
// SetKey(abc,Ok) has abc hidden because abc is not in the list.
SecretMask station_mask() {
    SecretMask m;
    m.set_variables({"Sm4Key", "Ok", "Frame"});
    return m;
}

// Each text on a fresh mask: what the rules hide in it.
TEST(SecretMask, HidesTheKeysATextGivesItself) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    // In the repeated SetKey( text no comma or closing parenthesis follows the first opening, so
    // the rest counts as one key and shrinks to a single ***. The same holds for NewSK=, as a
    // further = does not end the value. With SetKey(x) the parenthesis closes each time, which
    // gives three masks. NewSKTime is left alone because the name has to be NewSK itself, followed
    // by =.
    const Case cases[] = {
        {"a variable named as the key stays", "SetKey(Sm4Key,Ok)", "SetKey(Sm4Key,Ok)"},
        {"a literal key", "SetKey(" + kKey + ",Ok)", "SetKey(***,Ok)"},
        {"any case, blanks kept", " setkey ( " + kKey + " , Ok )", " setkey ( *** , Ok )"},
        {"an empty piece is dropped, as the driver does", "SetKey(," + kKey + ",Ok)", "SetKey(,***,Ok)"},
        {"a blank key removes the key: nothing to hide", "SetKey( ,Ok)", "SetKey( ,Ok)"},
        {"32 hex digits, no Ok", "SetKey(" + kHexKey + ")", "SetKey(***)"},
        {"a short literal is hidden too", "SetKey(abc,Ok)", "SetKey(***,Ok)"},
        {"a cut command text", "[cmd] SetKey(" + kKey, "[cmd] SetKey(***"},
        {"the literal again later in the same text",
         "command SetKey(" + kKey + ",Ok) names " + kKey + ", which the project does not define",
         "command SetKey(***,Ok) names ***, which the project does not define"},
        {"the platform's key setting",
         "QN=20260101120000000;ST=91;CN=1014;PW=123456;MN=88888880000001;Flag=5;"
         "CP=&&SKCreateTime=20260101120000000,NewSK=" +
             kKey + "&&",
         "QN=20260101120000000;ST=91;CN=1014;PW=123456;MN=88888880000001;Flag=5;"
         "CP=&&SKCreateTime=20260101120000000,NewSK=***&&"},
        {"ends at ;", "NewSK=" + kKey + ";DataTime=1", "NewSK=***;DataTime=1"},
        {"ends at ,", "newsk=" + kKey + ",DataTime=1", "newsk=***,DataTime=1"},
        {"ends at the end of the text", "NewSK=" + kKey, "NewSK=***"},
        {"ends at a line end; blanks around =", "NewSK = " + kKey + "\n  next", "NewSK = ***\n  next"},
        {"ends at &", "NewSK=a&b", "NewSK=***&b"},
        {"an empty value", "NewSK=;x=1", "NewSK=;x=1"},
        {"another field", "NewSKTime=1;x=NewSK", "NewSKTime=1;x=NewSK"},
        {"escaped frame bytes", "##0080QN=1;CP=&&NewSK=" + kKey + "&&4C81\\r\\n",
         "##0080QN=1;CP=&&NewSK=***&&4C81\\r\\n"},
        {"both rules in one text", "SetKey(" + kKey + ",Ok) after NewSK=" + kKey, "SetKey(***,Ok) after NewSK=***"},
        {"no key", "GetData(Frame,Left) -> 0", "GetData(Frame,Left) -> 0"},
        // A hostile text made of the rules' own words: one key each, read once.
        {"SetKey( over and over", repeat("SetKey(", 100000), "SetKey(***"},
        {"NewSK= over and over", repeat("NewSK=", 100000), "NewSK=***"},
        {"SetKey(x) over and over", repeat("SetKey(x)", 3), "SetKey(***)SetKey(***)SetKey(***)"},
        {"an empty text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mask() remembers keys, so with a shared mask a key from one case would be hidden in a
        // later one even if the rule under test failed.
        SecretMask m = station_mask();
        EXPECT_EQ(m.mask(c.text), c.shown);
    }
}

// A key found once is hidden wherever it turns up again, also cut short
// at a text's end; keys too short to search for are not.
TEST(SecretMask, HidesAKeySeenBeforeInAnyText) {
    SecretMask m = station_mask();
    m.mask("CP=&&NewSK=" + kKey + "&&");
    m.mask("SetKey(" + kHexKey + ",Ok)");
    m.mask("SetKey(abc,Ok)");
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows
    // and would otherwise swallow f7. The value holds a control byte and a single backslash, so
    // its escaped form differs from its raw bytes in two places.
    const std::string odd =
        "Ab3d\x01"
        "f7hIj1kL\\9n";  // shown escaped in frames and raw values
    m.remember(odd);
    const std::string long_value = std::string(SecretMask::kMaxSearched + 1, 'z');
    EXPECT_EQ(m.mask("NewSK=" + long_value), "NewSK=***");  // hidden where found, not searched
    struct Case {
        std::string text;
        std::string shown;
    };
    // Two keys standing side by side become one ***, not two. A text ending in the first four
    // characters of a key is masked as a cut key, but three characters, Ab3, are not enough. abc
    // was hidden inside its own SetKey but is too short to look for elsewhere.
    const Case cases[] = {
        {"[script] the key is " + kKey + "!", "[script] the key is ***!"},
        {"two: " + kHexKey + kKey, "two: ***"},
        {"cut: \"" + kKey.substr(0, 9), "cut: \"***"},
        {"cut: " + kKey.substr(0, 4), "cut: ***"},
        {"too short to be a cut key: " + kKey.substr(0, 3), "too short to be a cut key: " + kKey.substr(0, 3)},
        {"abc is a word", "abc is a word"},
        {"bytes ##" + odd + "&&", "bytes ##***&&"},
        {"escaped ##Ab3d\\x01f7hIj1kL\\\\9n&&", "escaped ##***&&"},
        {"long " + long_value, "long " + long_value},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(m.mask(c.text), c.shown);
    }
}

TEST(SecretMask, LearnsTheVariableASetKeyNames) {
    struct Case {
        const char* command;
        // The variable name learn() returns; empty when the command is not exactly SetKey or its
        // first non-empty piece is not a known variable.
        const char* learned;
    };
    const Case cases[] = {
        {"SetKey(Sm4Key,Ok)", "Sm4Key"},
        {" setkey ( Sm4Key )", "Sm4Key"},
        {"SetKey(,Sm4Key,Ok)", "Sm4Key"},
        {"SetKey(Ok2,Ok)", ""},
        {"GetData(Sm4Key,Ok)", ""},
        {"MySetKey(Sm4Key,Ok)", ""},
        {"SetKey", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SecretMask m = station_mask();
        EXPECT_EQ(m.learn(c.command), c.learned);
        EXPECT_EQ(m.is_secret("Sm4Key"), std::string(c.learned) == "Sm4Key");
    }
    // A literal key is remembered, to be hidden elsewhere.
    SecretMask m = station_mask();
    EXPECT_EQ(m.learn("SetKey(" + kKey + ",Ok)"), "");
    EXPECT_EQ(m.mask("print " + kKey), "print ***");
}

// A decoded frame: the NewSK member and item by their key, every string
// by the text rules, a key found late hidden in the members before it.
TEST(SecretMask, HidesKeysInJsonEvents) {
    SecretMask m = station_mask();
    // The note stands before the members that reveal the key, so a single pass from front to back
    // would leave it readable. In items the value is hidden because the sibling key member says
    // NewSK, while the name member, whose value is the word key, stays. ordered_json also compares
    // member order, so masking must not move members.
    nlohmann::ordered_json e{{"event", "received"},
                             {"note", "seen: " + kKey},
                             {"raw", "##0080QN=1;CP=&&NewSK=" + kKey + "&&4C81\\r\\n"},
                             {"cp", {{"SKCreateTime", "20260101120000000"}, {"NewSK", kKey}}},
                             {"items", {{{"key", "NewSK"}, {"value", kKey}, {"name", "key"}}}},
                             {"length", 80}};
    m.mask(e);
    const nlohmann::ordered_json expected{{"event", "received"},
                                          {"note", "seen: ***"},
                                          {"raw", "##0080QN=1;CP=&&NewSK=***&&4C81\\r\\n"},
                                          {"cp", {{"SKCreateTime", "20260101120000000"}, {"NewSK", "***"}}},
                                          {"items", {{{"key", "NewSK"}, {"value", "***"}, {"name", "key"}}}},
                                          {"length", 80}};
    EXPECT_EQ(e, expected);
}

// The remembered keys are bounded: the oldest goes first.
TEST(SecretMask, ForgetsTheOldestKeyBeyondItsBound) {
    SecretMask m;
    const auto key = [](std::size_t i) { return "key-" + std::to_string(100000 + i); };
    // The <= remembers one key more than the bound, which pushes out key(0) and leaves key(1) as
    // the oldest still known.
    for (std::size_t i = 0; i <= SecretMask::kMaxRemembered; ++i) m.remember(key(i));
    // The trailing space keeps the key away from the text's end, so the rule for cut keys plays no
    // part.
    EXPECT_EQ(m.mask(key(0) + " "), key(0) + " ");
    EXPECT_EQ(m.mask(key(1) + " "), "*** ");
    EXPECT_EQ(m.mask(key(SecretMask::kMaxRemembered) + " "), "*** ");
}

// Declared secret in the project, or in a script's declarations; the
// project's initial key is hidden wherever it turns up.
TEST(SecretMask, TakesTheProjectsSecretVariablesAndTheirValues) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("secretmask-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Each temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before secret_mask_of() reads it.
    std::ofstream(dir / "s.lua") << "include('lib.lua')\n";
    std::ofstream(dir / "lib.lua") << "-- a library\n";
    std::ofstream(dir / "lib.vars.json")
        << R"({"variables": [{"name": "LibKey", "type": "string", "secret": true, "value": "Vk3dEf7hIj1kLm9n"},
                             {"name": "Said", "type": "string", "secret": "yes"},
                             {"name": "Mn", "type": "string", "secret": false}]})";
    Project p;
    p.lua_script = (dir / "s.lua").string();
    Variable secret;
    secret.name = "Sm4Key";
    secret.text_value = kKey;
    secret.secret = true;
    Variable plain;
    plain.name = "Mn";
    plain.text_value = "88888880000001";
    Variable lib;
    // Not marked secret here: the flag and the value to hide come from lib.vars.json, which
    // belongs to the library that s.lua includes.
    lib.name = "LibKey";
    p.variables = {secret, plain, lib};
    SecretMask m = secret_mask_of(p);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(m.is_secret("Sm4Key"));
    EXPECT_TRUE(m.is_secret("LibKey"));
    // The text yes is not the boolean true, so this declaration does not count as secret.
    EXPECT_FALSE(m.is_secret("Said"));
    EXPECT_FALSE(m.is_secret("Mn"));
    EXPECT_EQ(m.mask("MN=88888880000001 " + kKey + " SetKey(Mn,Ok)"), "MN=88888880000001 *** SetKey(Mn,Ok)");
    EXPECT_EQ(m.mask(R"({"name":"LibKey","value":"Vk3dEf7hIj1kLm9n"})"), R"({"name":"LibKey","value":"***"})");
}

TEST(ProjectFile, ReadsTheSecretAttribute) {
    struct Case {
        const char* attribute;
        bool secret;
        bool loads;
    };
    // The number 1 is refused rather than read as true, and leaving the attribute out means false.
    const Case cases[] = {{"", false, true},
                          {",\"secret\":true", true, true},
                          {",\"secret\":false", false, true},
                          {",\"secret\":1", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        const std::string text =
            std::string("{\"variables\":[{\"name\":\"Sm4Key\",\"type\":\"string\"") + c.attribute + "}]}";
        if (!c.loads) {
            EXPECT_THROW(parse_project(text, "."), ProjectError);
            continue;
        }
        EXPECT_EQ(parse_project(text, ".").variables.at(0).secret, c.secret);
    }
}

}  // namespace
}  // namespace vantrel::host
