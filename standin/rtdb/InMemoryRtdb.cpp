/*
 * Keeps typed variables by name and channels by number in two maps, and answers the runtime's get
 * and set calls from them. One mutex guards both maps and the watcher. A get takes the lock,
 * passes the BeforeCall hook and then looks up its slot; a set looks up its slot first and leaves
 * the hook, the conversion and the channel hook to write(), which tells the watcher once the lock
 * is released. The mutex is not recursive, so a hook that calls a public method of the same
 * database would deadlock.
 */
#include "standin/rtdb/InMemoryRtdb.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace vantrel {
namespace standin {

namespace {
const int kUnknown = -1;  // what the database answers for an unknown name or channel

// The int view of a number: truncated toward zero as a cast does, but held
// at the int range, and 0 for NaN, so that no value a caller writes (a
// script's double, a frame's digits) makes the conversion undefined.
int int_view(double d) {
    // NaN has to be caught first: both range comparisons below are false for it, so it would reach
    // the cast.
    if (std::isnan(d)) return 0;
    // The limits are tested before the cast because casting an out-of-range double is undefined:
    // 1e300 gives INT_MAX, while 2.9 gives 2 and -2.9 gives -2.
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(d);
}

// The int view of a text: its leading decimal digits, held at the int range.
int int_view(const std::string& text) {
    // Parsing stops at the first character that is no digit: "12abc" gives 12, "abc" and the empty
    // text give 0, and "3e2" gives 3, although the double view of the same text is 300.
    const long l = std::strtol(text.c_str(), nullptr, 10);
    return l < INT_MIN ? INT_MIN : (l > INT_MAX ? INT_MAX : static_cast<int>(l));
}
}  // namespace

// Creates the variable, or resets an existing one in place. Only the int form is filled; read()
// derives the other forms from the type, so they may stay at their defaults.
void InMemoryRtdb::AddInt(const std::string& name, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Value& v = m_vars[name];
    v = Value{};
    v.type = DT_INT;
    v.i = value;
}

void InMemoryRtdb::AddDouble(const std::string& name, double value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Value& v = m_vars[name];
    v = Value{};
    v.type = DT_DOUBLE;
    v.d = value;
}

void InMemoryRtdb::AddString(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Value& v = m_vars[name];
    v = Value{};
    v.type = DT_STRING;
    v.s = value;
}

// With a type other than int, double or string the name is found and its type can be asked for,
// but read() answers kUnknown.
void InMemoryRtdb::AddUntyped(const std::string& name, DATATYPE type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Value& v = m_vars[name];
    v = Value{};
    v.type = type;
}

bool InMemoryRtdb::Has(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vars.count(name) != 0;
}

// An unknown name gives a default Value of type 0, which looks the same as an untyped variable of
// type 0; Has() tells them apart.
Value InMemoryRtdb::Get(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_vars.find(name);
    return it == m_vars.end() ? Value{} : it->second;
}

// A new channel holds 0, 0.0 and the empty text; adding the same number again resets it.
void InMemoryRtdb::AddChannel(int channel, DATATYPE type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Value& v = m_channels[channel];
    v = Value{};
    v.type = type;
}

Value InMemoryRtdb::GetChannel(int channel) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_channels.find(channel);
    return it == m_channels.end() ? Value{} : it->second;
}

// Replaces the previous watcher, as there is room for one; an empty function turns watching off.
void InMemoryRtdb::OnWrite(std::function<void(const std::string&, const Value&)> watcher) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watcher = std::move(watcher);
}

// Copies the watcher under the lock and calls it after the lock is gone, so a watcher may itself
// read or write the database. A watcher replaced in between can still receive this one call.
void InMemoryRtdb::notify(const std::string& what, const Value& value) {
    std::function<void(const std::string&, const Value&)> watcher;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        watcher = m_watcher;
    }
    if (watcher) watcher(what, value);
}

int InMemoryRtdb::GetValueTypeByName(const char* name, DATATYPE& type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The hook runs before the lookup, so a test counts calls for unknown names too, and a failure
    // it asks for wins over kUnknown.
    if (int fail = BeforeCall(kGetTypeByName)) return fail;
    // A null name is looked up as the empty name. On a failure the caller's type stays as it was.
    auto it = m_vars.find(name ? name : "");
    if (it == m_vars.end()) return kUnknown;
    type = it->second.type;
    return 0;
}

// Converts the stored form that matches the variable's type into the form the caller asked for.
// The key must exist and have one of the three known types; otherwise the answer is kUnknown and
// out is left alone. The caller holds the lock.
template <class T>
int InMemoryRtdb::read(std::map<std::string, Value>& map, const std::string& key, T& out) {
    auto it = map.find(key);
    if (it == map.end()) return kUnknown;
    const Value& v = it->second;
    if constexpr (std::is_same<T, int>::value) {
        if (v.type == DT_INT) out = v.i;
        else if (v.type == DT_DOUBLE) out = int_view(v.d);
        else if (v.type == DT_STRING) out = int_view(v.s);
        else return kUnknown;
    } else if constexpr (std::is_same<T, double>::value) {
        if (v.type == DT_INT) out = v.i;
        else if (v.type == DT_DOUBLE) out = v.d;
        else if (v.type == DT_STRING) out = std::strtod(v.s.c_str(), nullptr);
        else return kUnknown;
    } else {
        // std::to_string writes a double with six decimals, so 2.5 is read as "2.500000".
        if (v.type == DT_INT) out = std::to_string(v.i);
        else if (v.type == DT_DOUBLE) out = std::to_string(v.d);
        else if (v.type == DT_STRING) out = v.s;
        else return kUnknown;
    }
    return 0;
}

int InMemoryRtdb::GetValueByName(const char* name, int& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetIntByName)) return fail;
    return read(m_vars, name ? name : "", value);
}

int InMemoryRtdb::GetValueByName(const char* name, double& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetDoubleByName)) return fail;
    return read(m_vars, name ? name : "", value);
}

int InMemoryRtdb::GetValueByName(const char* name, std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetStringByName)) return fail;
    return read(m_vars, name ? name : "", value);
}

// Stores a value in a variable or channel, converting it to the slot's type
// the way a runtime database would.
template <class T>
int InMemoryRtdb::write(const std::string& key, Value* target, T value, RtdbSlot slot) {
    // The lock must not be held on entry, since it is taken here. The target comes from the
    // caller's own lookup, and null means that the name or channel is unknown.
    Value snapshot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (int fail = BeforeCall(slot)) return fail;
        // Tested after the hook, so that a write to an unknown slot still counts as a call.
        if (!target) return kUnknown;
        Value& v = *target;
        // All three forms are filled whatever the slot's type: writing the text "7.5" stores 7 as
        // the int and 7.5 as the double. The channel getters rely on this and convert nothing.
        if constexpr (std::is_same<T, int>::value) {
            v.i = value;
            v.d = value;
            v.s = std::to_string(value);
        } else if constexpr (std::is_same<T, double>::value) {
            v.i = int_view(value);
            v.d = value;
            v.s = std::to_string(value);
        } else {
            v.s = value;
            v.i = int_view(value);
            v.d = std::strtod(value.c_str(), nullptr);
        }
        if (v.type != DT_INT && v.type != DT_DOUBLE && v.type != DT_STRING) return kUnknown;
        // The watcher runs without the lock, so it gets a copy that another thread's write cannot
        // change meanwhile.
        snapshot = v;
        // Channel keys come from channel_key() as "#" and the number; "#3" reports channel 3 to
        // the hook, still under the lock.
        if (key.rfind("#", 0) == 0) AfterChannelWrite(std::atoi(key.c_str() + 1), v);
    }
    notify(key, snapshot);
    return 0;
}

namespace {
// The pointer outlives the lock it was found under: std::map does not move its nodes when others
// are added, and this class erases none.
template <class Map, class Key>
Value* find_in(Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}
std::string channel_key(int channel) { return "#" + std::to_string(channel); }
}  // namespace

// The lookup has a lock scope of its own because write() locks the same mutex again; holding it
// across the call would deadlock.
int InMemoryRtdb::SetValueByName(const char* name, int value) {
    std::string key = name ? name : "";
    Value* target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = find_in(m_vars, key);
    }
    return write(key, target, value, kSetIntByName);
}

int InMemoryRtdb::SetValueByName(const char* name, double value) {
    std::string key = name ? name : "";
    Value* target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = find_in(m_vars, key);
    }
    return write(key, target, value, kSetDoubleByName);
}

// The text is taken by non-const reference as the interface demands, but write() works on a copy,
// so the caller's string is not changed.
int InMemoryRtdb::SetValueByName(const char* name, std::string& value) {
    std::string key = name ? name : "";
    Value* target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = find_in(m_vars, key);
    }
    return write(key, target, value, kSetStringByName);
}

int InMemoryRtdb::GetValueTypeByChannel(int channel, DATATYPE& type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetTypeByChannel)) return fail;
    Value* v = find_in(m_channels, channel);
    if (!v) return kUnknown;
    type = v->type;
    return 0;
}

// Returns the stored int form without looking at the type, so a channel with an unknown type code
// can be read too, unlike a variable of that kind.
int InMemoryRtdb::GetValueByChannel(int channel, int& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetIntByChannel)) return fail;
    Value* v = find_in(m_channels, channel);
    if (!v) return kUnknown;
    value = v->i;
    return 0;
}

int InMemoryRtdb::GetValueByChannel(int channel, double& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetDoubleByChannel)) return fail;
    Value* v = find_in(m_channels, channel);
    if (!v) return kUnknown;
    value = v->d;
    return 0;
}

int InMemoryRtdb::GetValueByChannel(int channel, std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetStringByChannel)) return fail;
    Value* v = find_in(m_channels, channel);
    if (!v) return kUnknown;
    value = v->s;
    return 0;
}

// Same two steps as the writes by name; the key passed on is also what the watcher sees, such as
// "#4".
int InMemoryRtdb::SetValueByChannel(int channel, int value) {
    Value* target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = find_in(m_channels, channel);
    }
    return write(channel_key(channel), target, value, kSetIntByChannel);
}

int InMemoryRtdb::SetValueByChannel(int channel, double value) {
    Value* target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = find_in(m_channels, channel);
    }
    return write(channel_key(channel), target, value, kSetDoubleByChannel);
}

int InMemoryRtdb::SetValueByChannel(int channel, std::string& value) {
    Value* target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = find_in(m_channels, channel);
    }
    return write(channel_key(channel), target, value, kSetStringByChannel);
}

// A channel's id is its own number here; for an unknown channel id stays unchanged.
int InMemoryRtdb::GetValueIDByChannel(int channel, int& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (int fail = BeforeCall(kGetIdByChannel)) return fail;
    if (!find_in(m_channels, channel)) return kUnknown;
    id = channel;
    return 0;
}

}  // namespace standin
}  // namespace vantrel
