/*
 * Turns a channel write into command text, so that WriteChannel can send it down the same path as
 * a device command. Channel 4 with the double 1.5 gives "TAVO_WRITE(5=1.500000)".
 */
#include "driver/device/ChannelWriteText.h"

#include "hostbridge/CLocaleScope.h"

namespace vantrel {

CString ChannelWriteText(int channel, DATATYPE type, const void* value) {
    CString text;
    // The class library formats on this thread: "1.500000", not "1,500000".
    vantrel::CLocaleScope c_numbers;
    // Widened before adding 1, so the sum cannot overflow an int.
    long long number = static_cast<long long>(channel) + 1;
    switch (type) {
    case DT_INT:
        text.Format("TAVO_WRITE(%lld=%d)", number, *static_cast<const int*>(value));
        break;
    case DT_DOUBLE:
        text.Format("TAVO_WRITE(%lld=%lf)", number, *static_cast<const double*>(value));
        break;
    case DT_STRING:
        text.Format("TAVO_WRITE(%lld=%s)", number, static_cast<const char*>(value));
        break;
    default:
        break;
    }
    return text;
}

}  // namespace vantrel
