// What a station must show in an acceptance run: who it is, what it uploads,
// at which intervals, which requests it answers, the tolerances, and which
// items count for the verdict (see tools/platform/README.md, "Acceptance").
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::platform::acceptance {

// One data kind a station uploads (2011, 2051, 2061, 2031): its factors and
// the fields each carries (Rtd, Avg, Min, Max, Cou, Flag); Cou only for the
// factors with a discharge amount.
struct UploadKind {
    std::string cn;
    std::vector<std::string> factors;
    std::vector<std::string> fields;
};

struct ProfiledRequest {
    std::string line;     // a request line as the platform takes it ("1061", "3019 PolId=w01018")
    std::string data_cn;  // the CN of the data it must answer with, or empty for 9011 and 9012 alone
};

struct Profile {
    int version = 1;
    std::string name;
    std::string st, mn, pw;
    int flag_version = 1;                // the Flag's bits V5..V0 (1: HJ 212-2017)
    double minute_seconds = 60;          // the station's time scale: real seconds in a station minute
    int rtd_interval = 30;               // s of station time, set by 1062 at the start
    int min_interval = 1;                // min, set by 1064
    std::vector<std::string> discharge;  // factors that have a discharge amount (Cou)
    std::map<std::string, UploadKind> uploads;
    std::vector<ProfiledRequest> requests;
    // Tolerances, in real seconds unless named otherwise.
    double answer_s = 5;        // for each answer a request is owed
    double rtd_s = 0.5;         // a real-time gap off its interval
    double minute_s = 2;        // a minute record after the end of its interval
    double clock_s = 3;         // QN and DataTime off the set time
    double rounding = 0.011;    // |hour value - value from its minutes|, in the factor's unit
    double completeness = 0.9;  // received / expected below this warns
    // The run's steps.
    double observe_s = 10;  // uploads watched for the schedule
    // How long the station may take to hold its first hour record, from the
    // run's start; below 0 (absent from the profile): as long as the hour
    // items need, see history_wait().
    double history_wait_s = -1;
    double reconnect_s = 30;
    double outage_s = 0;  // the link kept closed; 0: twice the real-time interval
    int over_time = 1;    // CfgOverTime/ReCount set by 1000 for the resend items
    int re_count = 2;
    int time_offset_s = 600;               // the time setting moves the clock this far
    std::map<std::string, bool> required;  // item id -> required (default true)

    bool is_required(const std::string& item) const;
    bool has_discharge(const std::string& factor) const;
    // Real seconds of the station's intervals.
    double rtd_period() const { return rtd_interval * minute_seconds / 60.0; }
    double minute_period() const { return min_interval * minute_seconds; }
    double hour_period() const { return 60 * minute_seconds; }
    double outage() const { return outage_s > 0 ? outage_s : 2 * rtd_period(); }
    // The history step's wait: the profile's, or, when an hour item decides
    // the verdict, the station's first hour and the time to upload it.
    double history_wait() const;
};

// Reads and checks a profile; false with every problem named in errors.
// quick: its "quick" object (time scale, tolerances, steps, resend) laid
// over the rest, for a station set to that time scale.
bool parse_profile(const nlohmann::json& j, Profile& out, std::vector<std::string>& errors, bool quick = false);
bool load_profile(const std::string& path, Profile& out, std::vector<std::string>& errors, bool quick = false);

// The ids of every item a run can report, in report order.
const std::vector<std::string>& item_ids();

}  // namespace vantrel::platform::acceptance
