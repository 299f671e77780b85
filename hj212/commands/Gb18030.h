// UTF-8 to GB18030, the character set of frames on the link.
#pragma once

#include <string>

namespace HJ {

// Converts all of utf8 into gb18030 through the system's "GB18030//IGNORE"
// converter; ASCII text is copied as it is, without the converter. False,
// with gb18030 emptied, when text with a byte of 0x80 or above meets a
// converter that does not open, or is not valid UTF-8 (an invalid or
// truncated sequence).
bool utf8_to_gb18030(const std::string& utf8, std::string& gb18030);

}  // namespace HJ
