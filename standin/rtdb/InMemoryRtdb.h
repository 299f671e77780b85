// An in-memory real-time database for tests and the stand-in host.
//
// Thread-safe: the driver calls it from host threads and from its receive
// thread at once. Counts every call per slot and fails on demand.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/IDevRtdbCtrl.h"

namespace testhost {

// One value of the database: a type code and its value in each form.
struct Value {
    DATATYPE type = 0;
    int i = 0;
    double d = 0.0;
    std::string s;
};

// Slot numbers of IDevRtdbCtrl, for counting and failure injection.
enum RtdbSlot : int {
    kGetTypeByName = 0,
    kGetIntByName,
    kGetDoubleByName,
    kGetStringByName,
    kSetIntByName,
    kSetDoubleByName,
    kSetStringByName,
    kGetTypeByChannel,
    kGetIntByChannel,
    kGetDoubleByChannel,
    kGetStringByChannel,
    kSetIntByChannel,
    kSetDoubleByChannel,
    kSetStringByChannel,
    kGetIdByChannel,
    kSlotCount
};

class InMemoryRtdb final : public IDevRtdbCtrl {
public:
    // Variables by name.
    void AddInt(const std::string& name, int value);
    void AddDouble(const std::string& name, double value);
    void AddString(const std::string& name, const std::string& value);
    // A name the database knows but reports with a type outside 1..3.
    void AddUntyped(const std::string& name, DATATYPE type);
    bool Has(const std::string& name) const;
    Value Get(const std::string& name) const;

    // Channels by number (from 0).
    void AddChannel(int channel, DATATYPE type);
    Value GetChannel(int channel) const;

    // The next `times` calls of a slot fail with `code` (times < 0: always).
    void FailSlot(RtdbSlot slot, int times, int code = -1);
    int Calls(RtdbSlot slot) const;
    // The calls of every slot together.
    int TotalCalls() const;
    void ResetCalls();

    // Called (outside the lock) after every successful write, for watchers.
    void OnWrite(std::function<void(const std::string& what, const Value& value)> watcher);

    // Values written to a channel over time (history of writes), kept while
    // recording is on: tests read it, a long-running host turns it off so
    // that its memory does not grow with every frame counted on channel 0.
    std::vector<Value> ChannelWrites(int channel) const;
    void RecordChannelWrites(bool on);

    int GetValueTypeByName(const char* name, DATATYPE& type) override;
    int GetValueByName(const char* name, int& value) override;
    int GetValueByName(const char* name, double& value) override;
    int GetValueByName(const char* name, std::string& value) override;
    int SetValueByName(const char* name, int value) override;
    int SetValueByName(const char* name, double value) override;
    int SetValueByName(const char* name, std::string& value) override;
    int GetValueTypeByChannel(int channel, DATATYPE& type) override;
    int GetValueByChannel(int channel, int& value) override;
    int GetValueByChannel(int channel, double& value) override;
    int GetValueByChannel(int channel, std::string& value) override;
    int SetValueByChannel(int channel, int value) override;
    int SetValueByChannel(int channel, double value) override;
    int SetValueByChannel(int channel, std::string& value) override;
    int GetValueIDByChannel(int channel, int& id) override;

    virtual ~InMemoryRtdb() = default;

private:
    // Counts the call; returns non-zero when the slot must fail now.
    int enter(RtdbSlot slot);
    template <class T>
    int read(std::map<std::string, Value>& map, const std::string& key, T& out);
    template <class T>
    int write(const std::string& key, Value* target, T value, RtdbSlot slot);
    void notify(const std::string& what, const Value& value);

    mutable std::mutex m_mutex;
    std::map<std::string, Value> m_vars;
    std::map<int, Value> m_channels;
    std::map<int, std::vector<Value>> m_channelWrites;
    bool m_recordWrites = true;
    std::array<int, kSlotCount> m_calls{};
    std::array<int, kSlotCount> m_failTimes{};
    std::array<int, kSlotCount> m_failCode{};
    std::function<void(const std::string&, const Value&)> m_watcher;
};

}  // namespace testhost
