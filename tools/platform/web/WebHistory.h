// The web view's questions to the store over time: one factor's history
// for a chart (/api/history) and a station's daily or monthly report
// (/api/report). Each opens the store read-only for its answer, so a long
// query never holds the writer or another page.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/platform/monitor/Limits.h"

namespace vantrel::platform {

struct WebAnswer {
    int status = 200;
    std::string type = "application/json; charset=utf-8";
    std::string body;
};

using WebParams = std::multimap<std::string, std::string>;

// mn, code, cn (2011, 2051, 2061, 2031), from and to (ms since 1970, whole
// decimal numbers), points (at most 5000, default 1000).
WebAnswer history_answer(const std::string& store_path, const WebParams& params);
// mn, day (YYYY-MM-DD) or month (YYYY-MM): the completeness of each data
// kind (expected, received, valid, the three rates, missing periods) as JSON.
WebAnswer completeness_answer(const std::string& store_path, const WebParams& params, std::int64_t now_ms);
// mn, day (YYYY-MM-DD) or month (YYYY-MM), lang (zh or en): the report page.
WebAnswer report_answer(const std::string& store_path, const WebParams& params, const Limits& limits);

}  // namespace vantrel::platform
