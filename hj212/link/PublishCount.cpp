// Publication of the frame count on channel 0.
#include <climits>
#include <string>

#include "hj212/frame/StdPrintf.h"
#include "hj212/link/Hj212Link.h"
#include "hostbridge/TavoData.h"

namespace HJ {

namespace {

// The count as the host's 32-bit integer: the same value up to INT_MAX, then
// the two's-complement wrap, spelled out so that no conversion is left to
// the implementation.
int as_host_int(std::uint32_t count) {
    if (count <= static_cast<std::uint32_t>(INT_MAX)) return static_cast<int>(count);
    return static_cast<int>(count - 0x80000000u) + INT_MIN;
}

}  // namespace

void HJ212_link::_publish_count() {
    if (_host_data == nullptr) return;
    IDevRtdbCtrl* db = _host_data->m_pRtdb;
    if (db == nullptr) return;
    DATATYPE type = -2;
    if (db->GetValueTypeByChannel(0, type) != 0) return;
    const int count = as_host_int(_frame_count);
    // A failed write gets exactly one more try; its result is not looked at.
    switch (type) {
    case DT_INT:
        if (db->SetValueByChannel(0, count) != 0) db->SetValueByChannel(0, count);
        break;
    case DT_DOUBLE: {
        const double value = count;
        if (db->SetValueByChannel(0, value) != 0) db->SetValueByChannel(0, value);
        break;
    }
    case DT_STRING: {
        const std::string formatted = stdprintf("%d", count);
        std::string text = formatted;  // the host takes it by reference
        if (db->SetValueByChannel(0, text) != 0) {
            text = formatted;
            db->SetValueByChannel(0, text);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace HJ
