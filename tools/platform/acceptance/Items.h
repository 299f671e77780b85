// The items of an acceptance run, each a rule judged from the run's record
// with its verdict and the frames that show it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/platform/acceptance/Profile.h"
#include "tools/platform/acceptance/Run.h"

namespace vantrel::platform::acceptance {

// An item's verdict (a frame's check has its own, common::Verdict).
enum class ItemVerdict { Pass, Fail, Warn, NotRun };
const char* item_verdict_name(ItemVerdict v);  // pass, fail, warn, not run

struct Evidence {
    double t = 0;
    double wall = 0;
    bool from_station = true;
    std::string frame;  // readable
    std::string note;
    // Decoded: the header fields and CP items, and the command's name.
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    nlohmann::ordered_json cp = nlohmann::ordered_json::object();
    std::string command;
};

struct Item {
    std::string id;
    std::string rule;  // in one sentence
    bool required = true;
    ItemVerdict verdict = ItemVerdict::NotRun;
    std::string detail;  // why this verdict
    std::vector<Evidence> evidence;
    nlohmann::ordered_json figures = nlohmann::ordered_json::object();
};

// Evidence kept per item: the first frames that decide it.
constexpr std::size_t kMaxEvidence = 12;

std::vector<Item> judge(const Profile& profile, const Run& run);

// Whether every required item passed.
bool accepted(const std::vector<Item>& items);

}  // namespace vantrel::platform::acceptance
