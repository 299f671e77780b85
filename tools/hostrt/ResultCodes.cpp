/*
 * Picks the words for a result code by trying tables in an order set by the code's source, so the
 * first table that has the code decides its meaning.
 */
#include "tools/hostrt/ResultCodes.h"

#include "tools/hostrt/ResultMeanings.h"

namespace vantrel::host {

namespace {

// The table's text for code among the rows, or null.
const char* find(const resultcodes::Meaning* rows, long long code) {
    for (; rows->text != nullptr; ++rows)
        if (rows->code == code) return rows->text;
    return nullptr;
}

}  // namespace

std::string result_meaning(ResultSource source, long long code) {
    if (source != ResultSource::Call) {
        if (const char* text = find(resultcodes::kCommand, code))
            return std::string(source == ResultSource::Collect ? "last command " : "") + text;
    }
    // Collect tries the command table first and falls back on its own table before the shared
    // status one.
    if (source == ResultSource::Collect) {
        if (const char* text = find(resultcodes::kResult, code)) return text;
        if (code == 0) return "no collect codes given";
    }
    // Zero from Collect has already returned above.
    if (code == 0) return {};
    if (const char* text = find(resultcodes::kStatus, code)) return text;
    return source == ResultSource::Call ? std::string() : std::string("unknown code");
}

}  // namespace vantrel::host
