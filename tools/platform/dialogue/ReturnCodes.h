// The meanings of the station's answer codes, as the code table has them
// (the returns table with the project's English names): QnRtn of a request answer
// (CN=9011) and ExeRtn of an execution result (CN=9012).
#pragma once

#include <string>

namespace vantrel::platform {

std::string qn_rtn_meaning(int code);
std::string exe_rtn_meaning(int code);

}  // namespace vantrel::platform
