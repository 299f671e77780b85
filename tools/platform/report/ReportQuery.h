// What a report needs of the store: a station's data records of a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/platform/report/ReportSummary.h"
#include "tools/platform/store/StoreSql.h"

namespace vantrel::platform {

// The numeric values of valid 2011/2051/2061/2031 frames of mn whose
// DataTime lies in the window, uploads and history answers alike.
bool read_report_records(SqlDb& db, const std::string& mn, const ReportWindow& window, std::vector<ReportRecord>& out,
                         std::string& error);
// When the store first heard of mn (its first frame's arrival), if ever.
std::optional<std::int64_t> first_seen_ms(SqlDb& db, const std::string& mn);

// The report of mn over window from the store, as the command line and the
// web view make it: limits for the exceedances, the declared minute
// interval if any, now for a window not yet over. False with a message
// when the store cannot be read or holds no frame of mn.
bool build_report(SqlDb& db, const std::string& mn, const ReportWindow& window, const Limits& limits,
                  std::optional<std::int64_t> minute_interval_ms, std::int64_t now_ms, ReportSummary& out,
                  std::string& error);

}  // namespace vantrel::platform
