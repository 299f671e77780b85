/*
 * Counts the slots of a time grid that a window holds and how many of them have records. Records
 * are mapped to slots and sorted, then one pass counts distinct slots and collects the gaps
 * between them as missing ranges.
 */
#include "tools/platform/monitor/Completeness.h"

#include <algorithm>
#include <ctime>

namespace vantrel::platform {

namespace {

std::int64_t slot_of(std::int64_t t, std::int64_t anchor, std::int64_t period) {
    std::int64_t d = t - anchor;
    std::int64_t k = d / period;
    // Division truncates toward zero, so times before the anchor need one step down: t -1, anchor
    // 0, period 10 gives k 0, then -1, and slot -10.
    if (d % period != 0 && d < 0) --k;
    return anchor + k * period;
}

// The first slot at or after t on the grid anchor + k * period.
std::int64_t slot_at_or_after(std::int64_t t, std::int64_t anchor, std::int64_t period) {
    const std::int64_t slot = slot_of(t, anchor, period);
    return slot < t ? slot + period : slot;
}

}  // namespace

Completeness completeness(std::int64_t period_ms, std::int64_t anchor_ms, std::int64_t from_ms, std::int64_t to_ms,
                          std::vector<PeriodRecord> records) {
    Completeness out;
    if (period_ms <= 0 || to_ms <= from_ms) return out;
    const std::int64_t first = slot_at_or_after(from_ms, anchor_ms, period_ms);
    if (first >= to_ms) return out;
    // Rounds up, as a slot starting before to_ms counts whole: first 0, to 25, period 10 gives 34
    // / 10 = 3.
    out.expected = (to_ms - first + period_ms - 1) / period_ms;

    // Each record to its slot; a slot is valid when any of its records is.
    std::vector<std::pair<std::int64_t, bool>> slots;
    slots.reserve(records.size());
    for (const auto& r : records) {
        const std::int64_t slot = slot_of(r.data_time_ms, anchor_ms, period_ms);
        // With from 5 and period 10 on anchor 0, first is 10, so a record at 7 falls in slot 0 and
        // is left out.
        if (slot < first || slot >= to_ms) continue;
        slots.emplace_back(slot, r.valid);
    }
    std::sort(slots.begin(), slots.end());
    std::int64_t next = first;  // the first slot not yet accounted for
    auto add_missing = [&](std::int64_t from, std::int64_t to) {
        if (from >= to) return;
        if (out.missing.size() < kMaxMissingRanges) out.missing.emplace_back(from, to);
        else ++out.missing_ranges_more;
    };
    for (std::size_t i = 0; i < slots.size();) {
        const std::int64_t slot = slots[i].first;
        bool valid = false;
        // Sorting put records of one slot together; this loop also moves i on.
        for (; i < slots.size() && slots[i].first == slot; ++i) valid = valid || slots[i].second;
        add_missing(next, slot);
        ++out.received;
        if (valid) ++out.valid;
        next = slot + period_ms;
    }
    add_missing(next, first + out.expected * period_ms);
    return out;
}

std::int64_t local_midnight_ms(std::int64_t t_ms) {
    std::time_t t = static_cast<std::time_t>(t_ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether daylight saving applies at midnight, which can differ from the
    // state at t.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

}  // namespace vantrel::platform
