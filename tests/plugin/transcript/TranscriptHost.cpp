/*
 * Passes each call of the plug-in on to the in-memory database or the scripted link and, except
 * for reads, records it with its arguments and result. The line is written after the inner call
 * returns, because it ends in that call's result, and the result goes back to the plug-in
 * unchanged. Arguments that the inner call could alter are copied first, so the line shows what
 * the plug-in passed.
 */
#include "tests/plugin/transcript/TranscriptHost.h"

namespace transcript {

using vantrel::standin::InMemoryRtdb;

void LoggingRtdb::written(const std::string& what, const std::string& value, int result) {
    _log.line("  set " + what + " " + value + " -> " + std::to_string(result));
}

int LoggingRtdb::SetValueByName(const char* name, int value) {
    // The base class has to be named here: a plain SetValueByName would call this override again
    // without end. A null name is passed on as it is and only the line shows "(null)".
    const int result = InMemoryRtdb::SetValueByName(name, value);
    written(shown(name ? name : "(null)"), "int " + std::to_string(value), result);
    return result;
}

int LoggingRtdb::SetValueByName(const char* name, double value) {
    const int result = InMemoryRtdb::SetValueByName(name, value);
    written(shown(name ? name : "(null)"), "double " + number(value), result);
    return result;
}

int LoggingRtdb::SetValueByName(const char* name, std::string& value) {
    const std::string given = value;  // the database may take it by reference
    const int result = InMemoryRtdb::SetValueByName(name, value);
    written(shown(name ? name : "(null)"), "string " + shown(given), result);
    return result;
}

int LoggingRtdb::SetValueByChannel(int channel, int value) {
    const int result = InMemoryRtdb::SetValueByChannel(channel, value);
    written("channel " + std::to_string(channel), "int " + std::to_string(value), result);
    return result;
}

int LoggingRtdb::SetValueByChannel(int channel, double value) {
    const int result = InMemoryRtdb::SetValueByChannel(channel, value);
    written("channel " + std::to_string(channel), "double " + number(value), result);
    return result;
}

int LoggingRtdb::SetValueByChannel(int channel, std::string& value) {
    const std::string given = value;
    const int result = InMemoryRtdb::SetValueByChannel(channel, value);
    written("channel " + std::to_string(channel), "string " + shown(given), result);
    return result;
}

int LoggingLink::WriteData(const unsigned char* bytes, int* length, int time_param) {
    // length is a pointer the link could write through, so its value is taken before the call; -1
    // in the line stands for a null pointer.
    const int count = length ? *length : -1;
    // A null buffer or a count of zero or less is recorded as no bytes, since neither can be
    // turned into a string.
    const std::string sent =
        bytes != nullptr && count > 0 ? std::string(reinterpret_cast<const char*>(bytes), count) : std::string();
    const int result = _inner.WriteData(bytes, length, time_param);
    _log.line("  link write length " + std::to_string(count) + " time " + std::to_string(time_param) + " " +
              shown(sent) + " -> " + std::to_string(result));
    return result;
}

int LoggingLink::ReadData(char* buffer, int* length, int wait) { return _inner.ReadData(buffer, length, wait); }

int LoggingLink::SetDeviceName(const char* device_name) {
    const int result = _inner.SetDeviceName(device_name);
    ++_device_name_calls;
    const std::string name = device_name ? device_name : "(null)";
    // The count is needed for the first call: _device_name starts empty, so a first call with an
    // empty name would otherwise look unchanged. A non-zero result is recorded even for the same
    // name.
    if (_device_name_calls == 1 || name != _device_name || result != 0)
        _log.line("  link device name " + shown(name) + " -> " + std::to_string(result));
    _device_name = name;
    return result;
}

int LoggingLink::GetCommType() {
    const int result = _inner.GetCommType();
    _log.line("  link comm type -> " + std::to_string(result));
    return result;
}

int LoggingLink::SetTimeout(int value) {
    const int result = _inner.SetTimeout(value);
    _log.line("  link time-out " + std::to_string(value) + " -> " + std::to_string(result));
    return result;
}

}  // namespace transcript
