// The stand-in database as the tests use it: it counts every call per
// operation, fails chosen operations on demand and keeps the history of
// channel writes.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <vector>

#include "standin/rtdb/InMemoryRtdb.h"

namespace testsupport {

class RecordingRtdb final : public testhost::InMemoryRtdb {
public:
    // The next `times` calls of a slot fail with `code` (times < 0: always).
    void FailSlot(testhost::RtdbSlot slot, int times, int code = -1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failTimes[slot] = times;
        m_failCode[slot] = code;
    }
    int Calls(testhost::RtdbSlot slot) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls[slot];
    }
    // The calls of every slot together.
    int TotalCalls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        int total = 0;
        for (int calls : m_calls) total += calls;
        return total;
    }
    void ResetCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.fill(0);
    }

    // Values written to a channel over time, kept while recording is on.
    std::vector<testhost::Value> ChannelWrites(int channel) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_channelWrites.find(channel);
        return it == m_channelWrites.end() ? std::vector<testhost::Value>{} : it->second;
    }
    void RecordChannelWrites(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recordWrites = on;
        if (!on) m_channelWrites.clear();
    }

protected:
    // Runs under the database's lock; this lock is only ever taken inside it.
    int BeforeCall(testhost::RtdbSlot slot) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls[slot];
        if (m_failTimes[slot] == 0) return 0;
        if (m_failTimes[slot] > 0) --m_failTimes[slot];
        return m_failCode[slot] ? m_failCode[slot] : -1;
    }
    void AfterChannelWrite(int channel, const testhost::Value& value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_recordWrites) m_channelWrites[channel].push_back(value);
    }

private:
    mutable std::mutex m_mutex;
    std::array<int, testhost::kSlotCount> m_calls{};
    std::array<int, testhost::kSlotCount> m_failTimes{};
    std::array<int, testhost::kSlotCount> m_failCode{};
    std::map<int, std::vector<testhost::Value>> m_channelWrites;
    bool m_recordWrites = true;
};

}  // namespace testsupport
