/*
 * Reads one factor's rows from the store, merges them into one record per time, and returns the
 * records as points or, when there are too many, as means over equal buckets of time.
 * query_history() checks the request, collects and filters; downsample() relies on that, since it
 * needs a range above zero and a value in every record. Both keep their data in maps ordered by
 * time, which puts the points oldest first.
 */
#include "tools/platform/report/HistoryQuery.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "tools/common/FrameRecord.h"

namespace vantrel::platform {

namespace {

struct Record {
    std::optional<double> value, min, max;
};

void downsample(const std::map<std::int64_t, Record>& records, const HistoryRequest& r, HistoryResult& out) {
    const std::int64_t span = r.to_ms - r.from_ms;
    const std::int64_t points = static_cast<std::int64_t>(std::max<std::size_t>(1, r.max_points));
    // Rounded up, so that the range needs no more buckets than points: a span of 10 with 3 points
    // gives 4, with buckets at 0, 4 and 8.
    out.bucket_ms = (span + points - 1) / points;
    std::map<std::int64_t, HistoryPoint> buckets;
    for (const auto& [t, rec] : records) {
        const double v = *rec.value;
        // The integer division drops the part within the bucket: from 1000 with buckets of 400, a
        // time of 1900 falls in the one that starts at 1800.
        const std::int64_t start = r.from_ms + (t - r.from_ms) / out.bucket_ms * out.bucket_ms;
        // The extremes start from the first record, not from 0, which could pass for a real
        // minimum or maximum.
        auto [it, fresh] = buckets.emplace(start, HistoryPoint{start, 0, rec.min.value_or(v), rec.max.value_or(v), 0});
        HistoryPoint& p = it->second;
        p.value += v;  // a sum until the end
        p.min = std::min(p.min, rec.min.value_or(v));
        p.max = std::max(p.max, rec.max.value_or(v));
        ++p.records;
    }
    for (auto& [start, p] : buckets) {
        p.value /= double(p.records);
        out.points.push_back(p);
    }
}

}  // namespace

bool query_history(SqlDb& db, const HistoryRequest& r, HistoryResult& out, std::string& error) {
    // A refused request leaves an empty result, not the one of an earlier call.
    out = HistoryResult{};
    const bool realtime = r.cn == "2011";
    if (!realtime && r.cn != "2051" && r.cn != "2061" && r.cn != "2031") {
        error = "kind is one of 2011, 2051, 2061, 2031";
        return false;
    }
    if (r.mn.empty() || r.code.empty() || r.to_ms <= r.from_ms) {
        error = "a station, a factor and a range from before to are needed";
        return false;
    }
    SqlStatement q(
        db.handle(),
        "SELECT i.data_time, i.field, i.number FROM items i JOIN frames f ON f.id = i.frame "
        "WHERE i.mn = ?1 AND i.code = ?2 AND i.field IN ('Rtd', 'Avg', 'Min', 'Max') AND i.number IS NOT NULL "
        "AND f.verdict = 'ok' AND f.cn = ?3 AND i.data_time >= ?4 AND i.data_time < ?5");
    if (!q.ok()) {
        error = "cannot read the store: " + db.message();
        return false;
    }
    q.bind(1, r.mn);
    q.bind(2, r.code);
    q.bind(3, r.cn);
    // The range takes in its start and leaves out its end, so adjoining ranges share no record.
    q.bind(4, common::local_time_text(r.from_ms));
    q.bind(5, common::local_time_text(r.to_ms));
    // One record per DataTime: an upload and its history answer are one.
    std::map<std::int64_t, Record> records;
    std::string last_text;
    std::optional<std::int64_t> last_ms;
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) {
        const std::string text = q.text(0);
        // Rows with the same time as the row before reuse its parsed value.
        if (text != last_text) {
            last_text = text;
            last_ms = common::data_time_ms(text);
        }
        if (!last_ms) continue;
        const std::string field = q.text(1);
        Record& rec = records[*last_ms];
        const double v = q.real(2);
        if (field == "Min") {
            // The first number read for a field stays; a repeated upload does not replace it.
            if (!rec.min) rec.min = v;
        } else if (field == "Max") {
            if (!rec.max) rec.max = v;
        } else if (field == (realtime ? "Rtd" : "Avg")) {
            if (!rec.value) rec.value = v;
        }
    }
    // The loop also ends on an error, and then the records are incomplete.
    if (rc != SQLITE_DONE) {
        error = "cannot read the store: " + db.message();
        return false;
    }
    // A time with only Min or Max has nothing to plot; it goes before the count is taken.
    for (auto it = records.begin(); it != records.end();) {
        it = it->second.value ? std::next(it) : records.erase(it);
    }
    out.records = records.size();
    // Held between 1 and kMaxHistoryPoints: 0 becomes 1 and 9000 becomes 5000.
    const std::size_t max_points = std::min(std::max<std::size_t>(r.max_points, 1), kMaxHistoryPoints);
    if (records.size() > max_points) {
        HistoryRequest bounded = r;
        bounded.max_points = max_points;
        downsample(records, bounded, out);
        return true;
    }
    for (const auto& [t, rec] : records) {
        out.points.push_back({t, *rec.value, rec.min.value_or(*rec.value), rec.max.value_or(*rec.value), 1});
    }
    return true;
}

}  // namespace vantrel::platform
