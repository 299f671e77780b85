// Whether text is well-formed UTF-8, the host's text encoding: no stray
// continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
#pragma once

#include <string>

namespace HJ {

bool is_valid_utf8(const std::string& text);

}  // namespace HJ
