// The stand-in runtime's in-memory real-time database.
//
// Thread-safe: the driver calls it from host threads and from its receive
// thread at once. Every call passes one hook, so that a test's subclass can
// count calls and fail on demand, and every channel write another.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "host/IDevRtdbCtrl.h"

namespace vantrel {
namespace standin {

// One value of the database: a type code and its value in each form.
struct Value {
    DATATYPE type = 0;
    int i = 0;
    double d = 0.0;
    std::string s;
};

// Slot numbers of IDevRtdbCtrl, one per operation.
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

class InMemoryRtdb : public IDevRtdbCtrl {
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

    // Called (outside the lock) after every successful write, for watchers.
    void OnWrite(std::function<void(const std::string& what, const Value& value)> watcher);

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

protected:
    // Called under the database's lock at the start of every operation; a
    // non-zero answer is returned instead of doing it.
    virtual int BeforeCall(RtdbSlot /*slot*/) { return 0; }
    // Called under the database's lock after each successful channel write.
    virtual void AfterChannelWrite(int /*channel*/, const Value& /*value*/) {}

private:
    template <class T>
    int read(std::map<std::string, Value>& map, const std::string& key, T& out);
    template <class T>
    int write(const std::string& key, Value* target, T value, RtdbSlot slot);
    void notify(const std::string& what, const Value& value);

    mutable std::mutex m_mutex;
    std::map<std::string, Value> m_vars;
    std::map<int, Value> m_channels;
    std::function<void(const std::string&, const Value&)> m_watcher;
};

}  // namespace standin
}  // namespace vantrel
