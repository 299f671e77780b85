// How Send puts a segment on the wire beyond HJ 212-2017's framing: the
// data segment's encoding and, for HJ 212-2025, the SM4 key and the
// commands it encrypts. Set by the setting commands, read by Send; both run
// on host threads, which never overlap on one device.
#pragma once

#include <string>

#include "hj212/frame/Sm4.h"

namespace HJ {

// A set of CNs (0 to 9999) as a bitmap, so no list a script writes can
// grow it.
class CnSet {
public:
    // HJ 212-2025's encrypted commands: 2000-2999, 1014 and 3020.
    CnSet();
    // CNs and ranges ("2000-2999;1014;3020"), separated by ";", "," or
    // blanks; "none" or an empty text is the empty set. False (set
    // unchanged) for any other text.
    bool parse(const std::string& text);
    bool contains(int cn) const { return cn >= 0 && cn < kCount && (_bits[cn / 8] & (1u << (cn % 8))) != 0; }

private:
    static const int kCount = 10000;
    unsigned char _bits[kCount / 8];
};

enum class WireEncoding { Gb18030, Utf8 };

struct UploadSettings {
    WireEncoding encoding = WireEncoding::Gb18030;
    bool has_key = false;
    Sm4 cipher{kNoKey};
    CnSet encrypted;
    static const unsigned char kNoKey[Sm4::kKeySize];
};

// The CN of a segment's header ("CN=" as a header field before "CP="), or
// -1 when it has none of four digits.
int segment_cn(const std::string& segment);

}  // namespace HJ
