// The stand-in database as the tests use it: it counts every call per
// operation, fails chosen operations on demand and keeps the history of
// channel writes.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <vector>

#include "standin/rtdb/InMemoryRtdb.h"

namespace vantrel::testsupport {

class RecordingRtdb final : public standin::InMemoryRtdb {
public:
    // The next `times` calls of a slot fail with `code` (times < 0: always).
    void fail_slot(standin::RtdbSlot slot, int times, int code = -1) {
        std::lock_guard<std::mutex> lock(_mutex);
        _fail_times[slot] = times;
        _fail_code[slot] = code;
    }
    int calls(standin::RtdbSlot slot) const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _calls[slot];
    }
    // The calls of every slot together.
    int total_calls() const {
        std::lock_guard<std::mutex> lock(_mutex);
        int total = 0;
        for (int calls : _calls) total += calls;
        return total;
    }
    void reset_calls() {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.fill(0);
    }

    // Values written to a channel over time, kept while recording is on.
    std::vector<standin::Value> channel_writes(int channel) const {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _channel_writes.find(channel);
        return it == _channel_writes.end() ? std::vector<standin::Value>{} : it->second;
    }
    void record_channel_writes(bool on) {
        std::lock_guard<std::mutex> lock(_mutex);
        _record_writes = on;
        if (!on) _channel_writes.clear();
    }

protected:
    // Runs under the database's lock; this lock is only ever taken inside it.
    int BeforeCall(standin::RtdbSlot slot) override {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_calls[slot];
        if (_fail_times[slot] == 0) return 0;
        if (_fail_times[slot] > 0) --_fail_times[slot];
        return _fail_code[slot] ? _fail_code[slot] : -1;
    }
    void AfterChannelWrite(int channel, const standin::Value& value) override {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_record_writes) _channel_writes[channel].push_back(value);
    }

private:
    mutable std::mutex _mutex;
    std::array<int, standin::kSlotCount> _calls{};
    std::array<int, standin::kSlotCount> _fail_times{};
    std::array<int, standin::kSlotCount> _fail_code{};
    std::map<int, std::vector<standin::Value>> _channel_writes;
    bool _record_writes = true;
};

}  // namespace vantrel::testsupport
