#include "hj212/commands/HostVars.h"

#include <climits>
#include <cstdlib>

#include "hj212/frame/StdPrintf.h"
#include "hostbridge/CLocaleScope.h"
#include "hostbridge/TavoData.h"

namespace HJ {

namespace {

// The "%lf" text of a double when it fits the 127-character formatter;
// otherwise a shortest round-trip form, so that a large value is never cut
// into a different number.
std::string double_text(double value) {
    std::string full = fixed_text(value);
    if (full.size() <= 127) return full;
    return stdprintf("%.17g", value);
}

// Base-10 text to a 32-bit int the way strtol reads it. A 64-bit long is
// clamped to the 32-bit range so that every target writes the same number.
int text_to_int(const std::string& text) {
    vantrel::CLocaleScope c_numbers;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Text to a double the way strtod reads it in the "C" locale.
double text_to_double(const std::string& text) {
    vantrel::CLocaleScope c_numbers;
    return std::strtod(text.c_str(), nullptr);
}

// One write, and exactly one more when the host refuses the first.
template <class Write>
int write_with_retry(Write write) {
    if (write() == 0) return 1;
    return write() == 0 ? 1 : 0;
}

// The host type of a variable to write; false when it cannot be asked.
bool query_type(TAVO_DATA& data, const std::string& name, DATATYPE& type) {
    type = -2;
    return data.m_pRtdb->GetValueTypeByName(name.c_str(), type) == 0;
}

}  // namespace

int get_value_by_name(TAVO_DATA& data, const std::string& name, std::string& out) {
    if (data.m_pRtdb == nullptr) return 0;
    const CString cname(name.c_str());
    DATATYPE type = -2;
    // Only the type it leaves counts; without the accessor none is known.
    if (data.GetParamType_Fun != nullptr) data.GetParamType_Fun(data, cname, type);
    switch (type) {
    case DT_INT: {
        int value = 0;
        // A read that fails leaves no value behind: 0 is used.
        if (data.GetParamValue_Fun == nullptr || data.GetParamValue_Fun(data, cname, DT_INT, &value) != 0) value = 0;
        out = stdprintf("%d", value);
        break;
    }
    case DT_DOUBLE: {
        double value = 0.0;
        if (data.GetParamValue_Fun == nullptr || data.GetParamValue_Fun(data, cname, DT_DOUBLE, &value) != 0)
            value = 0.0;
        out = double_text(value);
        break;
    }
    case DT_STRING: {
        CString value;
        if (data.GetParamValue_Fun != nullptr) data.GetParamValue_Fun(data, cname, DT_STRING, &value);
        out = static_cast<const char*>(value);
        break;
    }
    default:
        out = name;  // no host variable: the argument stands for its own text
        break;
    }
    return 1;
}

int set_value_by_name(TAVO_DATA& data, const std::string& name, std::string& text) {
    if (data.m_pRtdb == nullptr) return 0;
    DATATYPE type;
    if (!query_type(data, name, type)) return 0;
    IDevRtdbCtrl* db = data.m_pRtdb;
    const char* cname = name.c_str();
    switch (type) {
    case DT_INT: {
        const int value = text_to_int(text);
        return write_with_retry([&] { return db->SetValueByName(cname, value); });
    }
    case DT_DOUBLE: {
        const double value = text_to_double(text);
        return write_with_retry([&] { return db->SetValueByName(cname, value); });
    }
    case DT_STRING:
        return write_with_retry([&] { return db->SetValueByName(cname, text); });
    default:
        return 0;
    }
}

int set_value_by_name(TAVO_DATA& data, const std::string& name, int value) {
    // Its decimal text reads back as exactly this value in every type.
    std::string text = stdprintf("%d", value);
    return set_value_by_name(data, name, text);
}

}  // namespace HJ
