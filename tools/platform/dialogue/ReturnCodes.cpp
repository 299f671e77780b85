#include "tools/platform/dialogue/ReturnCodes.h"

#include "tools/common/CodeTable.h"

namespace vantrel::platform {

namespace {

// The English meaning the code table gives field's code, or a note that
// the standard has no such code.
std::string meaning(const char* field, int code, const char* not_one) {
    const std::string key = std::string(field) + ":" + std::to_string(code);
    const common::CodeEntry* e = common::CodeTable::builtin().find(common::Kind::Return, key);
    if (e != nullptr && !e->name_en.empty()) return e->name_en;
    return "code " + std::to_string(code) + " (" + not_one + ")";
}

}  // namespace

std::string qn_rtn_meaning(int code) { return meaning("QnRtn", code, "not a QnRtn"); }

std::string exe_rtn_meaning(int code) { return meaning("ExeRtn", code, "not an ExeRtn"); }

}  // namespace vantrel::platform
