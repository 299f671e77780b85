/*
 * Passes database calls straight through to the host's object and hands back whatever code it
 * returns. Each method expands to the same two checks and one call, and overload resolution on the
 * parameter type picks the int, double or string operation on the host. The version is read afresh
 * on every call, so a change made through SetVersion applies from the next call on; one already
 * past the check still goes through.
 */
#include "hostbridge/DevRtdb.h"

// Every operation is the same guard around the same slot of the host object:
// a host that announced a version below 1 must not be called at all.
#define VANTREL_RTDB_FORWARD(call)                  \
    if (m_nVersion.load() < 1) return kRtdbRefused; \
    if (m_pHost == nullptr) return kNoDatabase;     \
    return m_pHost->call

// The version is tested before the pointer: with version 0 and a null host the answer is
// kRtdbRefused, not kNoDatabase. In both cases type keeps the caller's value, so a caller must set
// it beforehand or check the code.
int CDevRtdb::GetValueTypeByName(const char* name, DATATYPE& type) {
    VANTREL_RTDB_FORWARD(GetValueTypeByName(name, type));
}
int CDevRtdb::GetValueByName(const char* name, int& value) { VANTREL_RTDB_FORWARD(GetValueByName(name, value)); }
int CDevRtdb::GetValueByName(const char* name, double& value) { VANTREL_RTDB_FORWARD(GetValueByName(name, value)); }
int CDevRtdb::GetValueByName(const char* name, std::string& value) {
    VANTREL_RTDB_FORWARD(GetValueByName(name, value));
}
int CDevRtdb::SetValueByName(const char* name, int value) { VANTREL_RTDB_FORWARD(SetValueByName(name, value)); }
int CDevRtdb::SetValueByName(const char* name, double value) { VANTREL_RTDB_FORWARD(SetValueByName(name, value)); }
// The host gets the caller's own string by non-const reference, not a copy.
int CDevRtdb::SetValueByName(const char* name, std::string& value) {
    VANTREL_RTDB_FORWARD(SetValueByName(name, value));
}
int CDevRtdb::GetValueTypeByChannel(int channel, DATATYPE& type) {
    VANTREL_RTDB_FORWARD(GetValueTypeByChannel(channel, type));
}
int CDevRtdb::GetValueByChannel(int channel, int& value) { VANTREL_RTDB_FORWARD(GetValueByChannel(channel, value)); }
int CDevRtdb::GetValueByChannel(int channel, double& value) { VANTREL_RTDB_FORWARD(GetValueByChannel(channel, value)); }
int CDevRtdb::GetValueByChannel(int channel, std::string& value) {
    VANTREL_RTDB_FORWARD(GetValueByChannel(channel, value));
}
int CDevRtdb::SetValueByChannel(int channel, int value) { VANTREL_RTDB_FORWARD(SetValueByChannel(channel, value)); }
int CDevRtdb::SetValueByChannel(int channel, double value) { VANTREL_RTDB_FORWARD(SetValueByChannel(channel, value)); }
int CDevRtdb::SetValueByChannel(int channel, std::string& value) {
    VANTREL_RTDB_FORWARD(SetValueByChannel(channel, value));
}
int CDevRtdb::GetValueIDByChannel(int channel, int& id) { VANTREL_RTDB_FORWARD(GetValueIDByChannel(channel, id)); }

#undef VANTREL_RTDB_FORWARD
