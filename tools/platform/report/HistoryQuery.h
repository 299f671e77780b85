// One factor of one station over any time range, from the store, for a
// chart: every record when they are few, otherwise one point per bucket of
// time with the bucket's least and greatest value, so that no peak or dip
// is lost to the eye however long the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/platform/store/StoreSql.h"

namespace vantrel::platform {

struct HistoryRequest {
    std::string mn, code, cn;  // cn: 2011, 2051, 2061 or 2031
    std::int64_t from_ms = 0, to_ms = 0;
    std::size_t max_points = 1000;
};

struct HistoryPoint {
    std::int64_t t_ms = 0;    // the record's DataTime, or the bucket's start
    double value = 0;         // Rtd, or Avg; the mean over a bucket
    double min = 0, max = 0;  // the record's Min/Max (its value when it has none), or the bucket's extremes
    std::size_t records = 1;
};

struct HistoryResult {
    std::vector<HistoryPoint> points;  // oldest first
    std::size_t records = 0;           // distinct DataTimes in the range
    std::int64_t bucket_ms = 0;        // 0: every record is a point
};

constexpr std::size_t kMaxHistoryPoints = 5000;

// False with a message for a request that cannot be asked (unknown kind,
// empty or reversed range, no MN or code) or a store that cannot be read.
bool query_history(SqlDb& db, const HistoryRequest& request, HistoryResult& out, std::string& error);

}  // namespace vantrel::platform
