// The host side of the transcript run: a database and a link that put every
// write the plug-in makes, and every other call it makes of the link, into
// the transcript as it happens. Reads are not recorded: what the plug-in
// does with them shows in its writes.
#pragma once

#include <string>

#include "host/ICommunication.h"
#include "standin/rtdb/InMemoryRtdb.h"
#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/plugin/transcript/Transcript.h"

namespace transcript {

class LoggingRtdb final : public vantrel::standin::InMemoryRtdb {
public:
    explicit LoggingRtdb(Transcript& log) : _log(log) {}

    int SetValueByName(const char* name, int value) override;
    int SetValueByName(const char* name, double value) override;
    int SetValueByName(const char* name, std::string& value) override;
    int SetValueByChannel(int channel, int value) override;
    int SetValueByChannel(int channel, double value) override;
    int SetValueByChannel(int channel, std::string& value) override;

private:
    void written(const std::string& what, const std::string& value, int result);

    Transcript& _log;
};

// The scripted link with its writes and settings recorded. The plug-in
// names the device to the link on nearly every call: only a change of name
// is a line, the calls are counted.
class LoggingLink final : public ICommunication {
public:
    LoggingLink(vantrel::standin::ScriptedLink& inner, Transcript& log) : _inner(inner), _log(log) {}

    int WriteData(const unsigned char* bytes, int* length, int time_param) override;
    int ReadData(char* buffer, int* length, int wait) override;
    int SetDeviceName(const char* device_name) override;
    int GetCommType() override;
    int SetTimeout(int value) override;

    int device_name_calls() const { return _device_name_calls; }

private:
    vantrel::standin::ScriptedLink& _inner;
    Transcript& _log;
    std::string _device_name;
    int _device_name_calls = 0;
};

}  // namespace transcript
