// Text a station sends, made readable: HJ 212 puts GB18030 on the wire, the
// tools' terminal and JSON want UTF-8.
#pragma once

#include <string>

namespace vantrel::common {

enum class Encoding { Ascii, Utf8, Gb18030, Invalid };

const char* encoding_name(Encoding e);  // "ascii", "utf-8", "gb18030", "invalid"

struct Decoded {
    Encoding encoding = Encoding::Ascii;
    std::string utf8;  // the text as UTF-8; for Invalid the C-escaped bytes
};

// UTF-8 is tried first: GB18030 text with Chinese in it is almost never
// valid UTF-8, while UTF-8 text is often valid GB18030 by accident.
Decoded decode(const std::string& bytes);

// The decoded text with C escapes for control characters and the backslash
// only, so that one event stays on one readable line; invalid bytes escaped.
std::string display_text(const std::string& bytes);

}  // namespace vantrel::common
