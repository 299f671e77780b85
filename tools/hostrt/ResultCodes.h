// What the result codes a driver hands back mean, in words, so that
// "[collect] 5" says which mistake the last command made.
#pragma once

#include <string>

namespace vantrel::host {

enum class ResultSource {
    Collect,  // CollectDevData: the outcome of the last device command, or the driver's state
    Command,  // DevIOCtrl: the outcome of this command
    Call,     // the other calls of the calling order
};

// Empty for a code that needs no words (0 from a command or a call).
std::string result_meaning(ResultSource source, long long code);

}  // namespace vantrel::host
