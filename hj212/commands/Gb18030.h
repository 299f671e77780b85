// UTF-8 to GB18030, the character set of frames on the link.
#pragma once

#include <string>

namespace HJ {

// Converts all of utf8 into gb18030 through the system's "GB18030//IGNORE"
// converter. False, with gb18030 emptied, when the converter does not open
// or the input is not valid UTF-8 (an invalid or truncated sequence).
bool utf8_to_gb18030(const std::string& utf8, std::string& gb18030);

}  // namespace HJ
