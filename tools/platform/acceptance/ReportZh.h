// The Chinese of an acceptance report: the items' rules, the verdicts, the
// labels of their figures, and their details and evidence notes, which the
// items write in English.
#pragma once

#include <string>

namespace vantrel::platform::acceptance {

// The rule of an item in Chinese, or empty for an id it does not know.
std::string rule_zh(const std::string& id);
// pass, fail, warn, not run
std::string verdict_zh(const std::string& verdict);
// A figure's name (received, interval_s, ...) as a label, in either language.
std::string figure_label(const std::string& key, bool zh);
// An item's detail or an evidence note in Chinese: the phrases the items
// write are put into Chinese, the values in them (numbers, codes, QNs) stay.
// A phrase it does not know stays English.
std::string text_zh(const std::string& en);

}  // namespace vantrel::platform::acceptance
