// Literal numbers: strtol/strtoul/strtof/strtod rules in the "C" locale, the
// same result on every target whatever the width of long or the host's locale.
#include "hostbridge/NumericConvert.h"

#include <strings.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "hostbridge/CLocaleScope.h"

namespace {

// Signed rows: parsed in 64 bits, the sign applied there, then saturated to
// the 32-bit range. "-2147483648" thus gives INT32_MIN, and no value is ever
// negated in its own width (the most negative one has no positive partner).
int to_signed32(const CString& text, void* out, bool positive, int base) {
    vantrel::CLocaleScope c_numbers;
    long long value = std::strtoll(text, nullptr, base);
    if (!positive) value = (value == LLONG_MIN) ? LLONG_MAX : -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(value);
    return 0;
}

// Unsigned rows: a 32-bit strtoul on every target. The sign removed by the
// caller is ignored; a "-" still in the text wraps as strtoul's does, and a
// magnitude beyond 32 bits saturates at 0xFFFFFFFF.
int to_unsigned32(const CString& text, void* out, int base) {
    vantrel::CLocaleScope c_numbers;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = (*p == '-');
    errno = 0;
    unsigned long long value = std::strtoull(p, nullptr, base);
    std::uint32_t result;
    if (errno == ERANGE) {
        result = UINT32_MAX;
    } else {
        unsigned long long magnitude = negative ? (0ULL - value) : value;
        if (magnitude > UINT32_MAX) result = UINT32_MAX;
        else result = static_cast<std::uint32_t>(negative ? 0ULL - magnitude : magnitude);
    }
    *static_cast<std::uint32_t*>(out) = result;
    return 0;
}

}  // namespace

int cstringToInt(const CString& text, void* out, bool positive) { return to_signed32(text, out, positive, 10); }
int cstringToUInt(const CString& text, void* out, bool positive) { return to_signed32(text, out, positive, 10); }
int cstringToLong(const CString& text, void* out, bool positive) { return cstringToInt(text, out, positive); }
int cstringToHex(const CString& text, void* out, bool) { return to_unsigned32(text, out, 16); }
int cstringToOct(const CString& text, void* out, bool) { return to_unsigned32(text, out, 8); }

int cstringToFloat(const CString& text, void* out, bool positive) {
    vantrel::CLocaleScope c_numbers;
    float value = std::strtof(text, nullptr);
    *static_cast<float*>(out) = positive ? value : -value;
    return 0;
}

int cstringToDouble(const CString& text, void* out, bool positive) {
    vantrel::CLocaleScope c_numbers;
    double value = std::strtod(text, nullptr);
    *static_cast<double*>(out) = positive ? value : -value;
    return 0;
}

const ConvertRow convert_table[7] = {
    {"%d", cstringToInt}, {"%u", cstringToUInt},  {"%ld", cstringToLong},   {"%x", cstringToHex},
    {"%o", cstringToOct}, {"%f", cstringToFloat}, {"%lf", cstringToDouble},
};

int cstringToNumeric(CString text, const CString& format, void* out) {
    bool positive = true;
    if (text.GetLength() > 0 && static_cast<const char*>(text)[0] == '-') {
        text = text.Mid(1, text.GetLength() - 1);
        positive = false;
    }
    for (const ConvertRow& row : convert_table) {
        if (strcasecmp(format, row.format) != 0) continue;
        // Nowhere to store: nothing converted.
        if (out == nullptr) return 1;
        return row.convert(text, out, positive);
    }
    return 1;
}
