/*
 * Fetches from the store what a report needs and hands it to summarise(), which works out the
 * figures. build_report() first looks up when the station was first heard and stops if it never
 * was, then reads the window's records and passes both on together with the limits and the clock.
 */
#include "tools/platform/report/ReportQuery.h"

#include <ctime>

#include "tools/common/FrameRecord.h"

namespace vantrel::platform {

namespace {

// A window's edge as the DataTime text it compares with ("YYYYMMDDhhmmss").
}  // namespace

bool read_report_records(SqlDb& db, const std::string& mn, const ReportWindow& window, std::vector<ReportRecord>& out,
                         std::string& error) {
    // The window includes its start and excludes its end. Rows come in the order of their frames'
    // ids, and are appended to out without clearing it.
    SqlStatement q(db.handle(),
                   "SELECT f.cn, i.data_time, i.code, i.field, i.number, i.flag FROM items i "
                   "JOIN frames f ON f.id = i.frame "
                   "WHERE i.mn = ?1 AND f.verdict = 'ok' AND f.cn IN ('2011', '2051', '2061', '2031') "
                   "AND i.number IS NOT NULL AND i.data_time >= ?2 AND i.data_time < ?3 ORDER BY i.frame");
    if (!q.ok()) {
        error = "cannot read the store: " + db.message();
        return false;
    }
    q.bind(1, mn);
    q.bind(2, common::local_time_text(window.from_ms));
    q.bind(3, common::local_time_text(window.to_ms));
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) {
        const auto t = common::data_time_ms(q.text(1));
        // A row whose time cannot be parsed has no place in the window and is left out.
        if (!t) continue;
        out.push_back(ReportRecord{q.text(0), *t, q.text(2), q.text(3), q.real(4), q.is_null(5) ? "" : q.text(5)});
    }
    // Anything but SQLITE_DONE means the reading broke off, and half the records would give wrong
    // totals.
    if (rc != SQLITE_DONE) {
        error = "cannot read the store: " + db.message();
        return false;
    }
    return true;
}

std::optional<std::int64_t> first_seen_ms(SqlDb& db, const std::string& mn) {
    SqlStatement q(db.handle(), "SELECT MIN(ms) FROM frames WHERE mn = ?1");
    if (!q.ok()) return std::nullopt;
    q.bind(1, mn);
    // MIN over no rows still returns one row, holding NULL, so an unknown station shows in
    // is_null().
    if (q.step() != SQLITE_ROW || q.is_null(0)) return std::nullopt;
    return q.integer(0);
}

bool build_report(SqlDb& db, const std::string& mn, const ReportWindow& window, const Limits& limits,
                  std::optional<std::int64_t> minute_interval_ms, std::int64_t now_ms, ReportSummary& out,
                  std::string& error) {
    const auto first = first_seen_ms(db, mn);
    if (!first) {
        error = "the store holds no frame of MN " + mn;
        return false;
    }
    ReportInputs in;
    in.mn = mn;
    in.window = window;
    in.limits = limits;
    in.minute_interval_ms = minute_interval_ms;
    // Counts from the first frame of any verdict, whereas the records come from valid frames only.
    in.expected_from_ms = *first;
    in.now_ms = now_ms;
    if (!read_report_records(db, mn, window, in.records, error)) return false;
    out = summarise(std::move(in));
    return true;
}

}  // namespace vantrel::platform
