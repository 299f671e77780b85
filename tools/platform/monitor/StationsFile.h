// The stations a monitoring centre expects, by MN, from a file of its own:
// names, system type, area, password and the intervals each station was
// commissioned with. The file is optional; without it stations are known
// by the MN they send.
//
//   # comment
//   [010000A8900016F000169DC0]
//   name = 某污水处理厂总排口
//   st = 32
//   area = 东区
//   pw = 123456
//   rtd_interval = 30        ; seconds, 30..3600
//   min_interval = 1         ; minutes: 1, 2, 3, 4, 5, 6, 10, 12, 15, 20 or 30
//
// Every fault names the file and its line: a station given twice, a key
// outside a station, an unknown key, a value out of its range.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::platform {

struct StationEntry {
    std::string mn;
    std::string name, st, area, pw;
    std::optional<int> rtd_interval_s;    // real-time data
    std::optional<int> min_interval_min;  // minute data
    int line = 0;                         // of its "[MN]"
};

struct StationsFile {
    std::vector<StationEntry> stations;  // in the file's order
    const StationEntry* find(const std::string& mn) const;
};

// The largest file taken: a centre's list of a few thousand stations is well under it.
constexpr std::size_t kMaxStationsFileBytes = 4u << 20;

// The text of a file named `path` (for the messages); false with
// "path:line: reason" in error.
bool parse_stations_file(const std::string& text, const std::string& path, StationsFile& out, std::string& error);
bool load_stations_file(const std::string& path, StationsFile& out, std::string& error);

// What HJ 212-2017 allows an MN to be: 1 to 24 characters of letters and digits.
bool valid_mn(const std::string& mn);
// The minute intervals HJ 212-2017 allows (one value per system).
bool valid_min_interval(int minutes);

}  // namespace vantrel::platform
