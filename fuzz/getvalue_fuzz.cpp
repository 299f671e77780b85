// GetValue on any source and key, through the dispatcher and a fake host.
// Input: one byte with the key's length (mod 64), the key, then the source.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hj212/commands/Hj212System.h"
#include "hj212/commands/PickValue.h"
#include "hostbridge/DevRtdb.h"
#include "hostbridge/ParamAccess.h"
#include "hostbridge/TavoData.h"
#include "standin/rtdb/InMemoryRtdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The length byte is cut to what follows it: 70 asks for 6 key bytes, but with 4 left the key
    // takes all 4 and the source is empty.
    const std::size_t key_size = std::min<std::size_t>(data[0] % 64, size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), key_size);
    const std::string source(reinterpret_cast<const char*>(data + 1 + key_size), size - 1 - key_size);

    std::string value;
    const bool found = HJ::pick_value(source, key, value);
    // A found value must be one unbroken piece of the source; an empty one passes, since find
    // returns 0 for it.
    if (found && source.find(value) == std::string::npos) std::abort();

    // The host hands over NUL-terminated text.
    const std::string host_source = source.substr(0, source.find('\0'));
    const std::string host_key = key.substr(0, key.find('\0'));
    std::string host_value;
    // Picked again from the cut texts, because a NUL can change the outcome; this result is what
    // the command must match.
    const bool host_found = HJ::pick_value(host_source, host_key, host_value);

    vantrel::standin::InMemoryRtdb db;
    CDevRtdb rtdb(&db);
    TAVO_DATA host;
    host.m_pRtdb = &rtdb;
    host.GetParamType_Fun = &CParamAccess::GetParamType_Fun;
    host.GetParamValue_Fun = &CParamAccess::GetParamValue_Fun;
    HJ::HJ212_system system;
    system.set_host_data(&host);
    db.AddString("S", host_source);
    db.AddString("K", host_key);
    db.AddString("V", "unset");
    // 99 is neither expected flag, so a command that leaves F unwritten aborts below.
    db.AddInt("F", 99);
    // The command text is fixed and input arrives only through the variables; a missing key must
    // still return 0.
    if (system.execute_device_cmd("GetValue(S,K,V,F)") != 0) std::abort();
    if (db.Get("F").i != (host_found ? 0 : -1)) std::abort();
    if (db.Get("V").s != (host_found ? host_value : std::string())) std::abort();
    return 0;
}
