/*
 * Checks how an acceptance profile is read from JSON, either by load_profile from a path or by
 * parse_profile from a document already in memory. Both answer with a bool, fill a Profile and
 * leave their reasons in an error list. The tests of refusals start from minimal() and change one
 * thing, so a refusal can be tied to that change. The rest look at values the Profile derives,
 * such as periods and waits, which scale with minute_seconds.
 */
#include "tools/platform/acceptance/Profile.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using vantrel::platform::acceptance::Profile;

// Holds only the version, the station and one upload kind, so whatever else a test sees in the
// Profile comes from defaults or from its own edits. It has no "quick" part, and the last check of
// QuickScaleAndTheHistoryWait depends on that. Each call parses anew, so callers may change the
// result freely.
nlohmann::json minimal() {
    return nlohmann::json::parse(R"({
        "version": 1,
        "station": {"st": "32", "mn": "010000A8900016F000169DC0", "pw": "123456"},
        "uploads": {"2011": {"factors": ["w01018"], "fields": ["Rtd", "Flag"]}}
    })");
}

TEST(AcceptanceProfile, ShippedProfilesLoad) {
    for (const char* name : {"wastewater", "fluegas", "surfacewater"}) {
        Profile p;
        std::vector<std::string> errors;
        // The examples are found relative to the test data directory, two levels up, so moving
        // either directory breaks this path.
        const std::string path = std::string(VANTREL_TEST_DATA) + "/../../examples/acceptance/" + name + ".json";
        EXPECT_TRUE(vantrel::platform::acceptance::load_profile(path, p, errors))
            << name << ": " << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(p.mn.size(), 24u) << name;
        EXPECT_EQ(p.rtd_interval, 30) << name;
        EXPECT_EQ(p.min_interval, 1) << name;
        EXPECT_FALSE(p.requests.empty()) << name;
        EXPECT_FALSE(p.is_required("history.day")) << name;
        EXPECT_TRUE(p.is_required("stats.hour")) << name;
    }
}

TEST(AcceptanceProfile, DefaultsAndScale) {
    Profile p;
    std::vector<std::string> errors;
    nlohmann::json j = minimal();
    j["time_scale"] = {{"minute_seconds", 2}};
    j["intervals"] = {{"RtdInterval", 60}, {"MinInterval", 5}};
    // errors[0] is evaluated only when the assertion fails, so the empty list of a good parse is
    // not indexed. This relies on a refusal leaving at least one message.
    ASSERT_TRUE(vantrel::platform::acceptance::parse_profile(j, p, errors)) << errors[0];
    EXPECT_DOUBLE_EQ(p.rtd_period(), 2.0);      // 60 s of station time, a minute is 2 s
    EXPECT_DOUBLE_EQ(p.minute_period(), 10.0);  // 5 station minutes
    // 60 station minutes of 2 s each; the MinInterval of 5 set above plays no part.
    EXPECT_DOUBLE_EQ(p.hour_period(), 120.0);
    EXPECT_DOUBLE_EQ(p.outage(), 4.0);  // two real-time intervals
    // The document has no "items", so an item that is not listed counts as required.
    EXPECT_TRUE(p.is_required("frame.qn"));
}

TEST(AcceptanceProfile, BadProfilesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        // Takes the document by reference so that a case can replace it whole, as the first one
        // does with an array.
        std::function<void(nlohmann::json&)> doctor;
        // Only a part of the expected message, so the wording around it may change without
        // breaking the case.
        const char* message;
    };
    const std::vector<Case> cases = {
        {"not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); }, "JSON object"},
        {"version", [](nlohmann::json& j) { j["version"] = 2; }, "version must be 1"},
        {"unknown key", [](nlohmann::json& j) { j["extra"] = 1; }, "unknown key \"extra\""},
        {"no MN", [](nlohmann::json& j) { j["station"].erase("mn"); }, "station.mn missing"},
        {"long MN", [](nlohmann::json& j) { j["station"]["mn"] = std::string(25, 'A'); }, "station.mn"},
        {"PW cuts a segment", [](nlohmann::json& j) { j["station"]["pw"] = "1;CN=1"; }, "station.pw"},
        {"RtdInterval below 30",
         [](nlohmann::json& j) {
             j["intervals"] = {{"RtdInterval", 20}};
         },
         "RtdInterval"},
        {"MinInterval 7",
         [](nlohmann::json& j) {
             j["intervals"] = {{"MinInterval", 7}};
         },
         "MinInterval must be one"},
        {"scale 0",
         [](nlohmann::json& j) {
             j["time_scale"] = {{"minute_seconds", 0}};
         },
         "minute_seconds"},
        // The real-time interval is 30 s by default.
        {"outage within the real-time interval",
         [](nlohmann::json& j) {
             // Equal to the interval, not below it: the outage has to be strictly longer, so 30
             // against 30 is the boundary that must be refused.
             j["steps"] = {{"outage_s", 30}};
         },
         "outage_s must be longer"},
        {"no uploads", [](nlohmann::json& j) { j.erase("uploads"); }, "uploads must be"},
        {"upload kind", [](nlohmann::json& j) { j["uploads"]["2099"] = j["uploads"]["2011"]; }, "2099 is not"},
        {"field",
         [](nlohmann::json& j) {
             j["uploads"]["2011"]["fields"] = {"Rtd", "Sum"};
         },
         "Sum is not"},
        {"request",
         [](nlohmann::json& j) {
             // Three levels of braces make an array with one object in it: the key and value, the
             // object around them, the array around that. With one level fewer, "requests" would
             // itself be an object.
             j["requests"] = {{{"line", "9999x"}}};
         },
         "request 9999x"},
        {"request data",
         [](nlohmann::json& j) {
             j["requests"] = {{{"line", "1011"}, {"data", 1011}}};
         },
         "data must be a CN"},
        {"item",
         [](nlohmann::json& j) {
             // If an unknown id were skipped, a mistyped one would quietly leave the intended item
             // at its default level.
             j["items"] = {{"frame.none", "advisory"}};
         },
         "unknown item frame.none"},
        {"item level",
         [](nlohmann::json& j) {
             j["items"] = {{"frame.qn", "maybe"}};
         },
         "\"required\" or"},
        {"tolerance below its range",
         [](nlohmann::json& j) {
             j["tolerances"] = {{"rtd_s", -1}};
         },
         "rtd_s"},
        {"retries",
         [](nlohmann::json& j) {
             j["resend"] = {{"ReCount", 0}};
         },
         "ReCount"},
        {"quick changes the station",
         [](nlohmann::json& j) {
             // The quick part may change the pace of a run but not the station it addresses; the
             // next test checks the same rule by comparing the two MNs.
             j["quick"] = {{"station", {{"mn", "x"}}}};
         },
         "quick must be"},
        {"quick not an object", [](nlohmann::json& j) { j["quick"] = 1; }, "quick must be"},
        {"quick part not an object",
         [](nlohmann::json& j) {
             // Here "quick" is an object as it should be, and the fault lies one level down, in
             // the part it replaces.
             j["quick"] = {{"steps", 5}};
         },
         "quick must be"},
    };
    for (const Case& c : cases) {
        nlohmann::json j = minimal();
        c.doctor(j);
        Profile p;
        std::vector<std::string> errors;
        EXPECT_FALSE(vantrel::platform::acceptance::parse_profile(j, p, errors)) << c.what;
        bool named = false;
        // The reason may stand anywhere in the list, so a change that leads to several errors
        // still passes as long as one of them names it.
        for (const auto& e : errors) named = named || e.find(c.message) != std::string::npos;
        EXPECT_TRUE(named) << c.what << ": " << (errors.empty() ? "no error" : errors[0]);
    }
}

TEST(AcceptanceProfile, QuickScaleAndTheHistoryWait) {
    // The shipped profiles: the stations' own scale, and a quick one the tests set the stations to.
    for (const char* name : {"wastewater", "fluegas", "surfacewater"}) {
        const std::string path = std::string(VANTREL_TEST_DATA) + "/../../examples/acceptance/" + name + ".json";
        Profile real, quick;
        std::vector<std::string> errors;
        ASSERT_TRUE(vantrel::platform::acceptance::load_profile(path, real, errors)) << name;
        // The last argument asks for the profile's quick part to be applied; the same file read
        // without it gives the values to compare with.
        ASSERT_TRUE(vantrel::platform::acceptance::load_profile(path, quick, errors, true)) << name;
        EXPECT_EQ(real.minute_seconds, 60) << name;
        EXPECT_EQ(quick.minute_seconds, 1) << name;
        EXPECT_EQ(quick.over_time, 1) << name;
        EXPECT_EQ(quick.mn, real.mn) << name;
        EXPECT_EQ(quick.requests.size(), real.requests.size()) << name;
        // Their hour items are required: the run waits for the station's first hour.
        EXPECT_GE(real.history_wait(), 3600) << name;
        // At 1 s a minute the station's hour lasts 60 s, and the bound of 90 leaves less than 30 s
        // for whatever the wait adds.
        EXPECT_GE(quick.history_wait(), 60) << name;
        EXPECT_LT(quick.history_wait(), 90) << name;
    }
    // A wait given in the profile wins over the computed one and is not scaled: 30 stays 30
    // although a minute is 2 s, and 0 means no wait even with the hour items required. Without it,
    // required items give 120 + 2 + 10 = 132 s and advisory ones 0.
    const struct {
        const char* what;
        nlohmann::json steps;
        const char* hour_items;
        double wait;
    } waits[] = {
        {"as the items need", nlohmann::json::object(), "required", 60 * 2 + 2 + 2 * 5},  // minute_seconds 2
        {"hour items advisory", nlohmann::json::object(), "advisory", 0},
        {"the profile's", {{"history_wait_s", 30}}, "required", 30},
        {"none", {{"history_wait_s", 0}}, "required", 0},
    };
    for (const auto& w : waits) {
        nlohmann::json j = minimal();
        j["time_scale"] = {{"minute_seconds", 2}};
        j["steps"] = w.steps;
        // Both hour items get the same level, so the table does not settle the wait when only one
        // of them is required.
        j["items"] = {{"history.hour", w.hour_items}, {"stats.hour", w.hour_items}};
        Profile p;
        std::vector<std::string> errors;
        ASSERT_TRUE(vantrel::platform::acceptance::parse_profile(j, p, errors)) << w.what;
        EXPECT_DOUBLE_EQ(p.history_wait(), w.wait) << w.what;
    }
    // --quick asks for what the profile must have.
    Profile p;
    std::vector<std::string> errors;
    // Asking for a quick run of a profile without a quick part is an error, not a silent return to
    // the normal scale.
    EXPECT_FALSE(vantrel::platform::acceptance::parse_profile(minimal(), p, errors, true));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("no \"quick\""), std::string::npos) << errors[0];
}

TEST(AcceptanceProfile, UnreadableFiles) {
    Profile p;
    std::vector<std::string> errors;
    EXPECT_FALSE(vantrel::platform::acceptance::load_profile("/nonexistent/profile.json", p, errors));
    EXPECT_FALSE(errors.empty());
    // Cleared so that the message of the first call cannot satisfy the check on the second.
    errors.clear();
    EXPECT_FALSE(
        vantrel::platform::acceptance::load_profile("/dev/zero", p, errors));  // not a regular file: no endless read
    EXPECT_FALSE(errors.empty());
}

}  // namespace
