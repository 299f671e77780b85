/*
 * Plays the peer of a driver under test. A test queues chunks, pauses or an endless pattern, and
 * ReadData, called from the driver's receive thread, hands them out in order or waits for more.
 * Writes, time-outs and device names are logged for the test to compare afterwards. One mutex
 * guards all of this, and one condition variable both wakes a waiting read when data arrives and
 * wakes WaitDrained when the queue shrinks.
 */
#include "standin/scriptedlink/ScriptedLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vantrel {
namespace standin {

void ScriptedLink::Push(const std::string& chunk) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunks.push_back(Chunk{chunk, false});
    m_changed.notify_all();
}

void ScriptedLink::PushPause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunks.push_back(Chunk{std::string(), true});
    m_changed.notify_all();
}

// While a pattern is set, ReadData serves it ahead of the queue, so queued chunks stay where they
// are until the pattern is emptied.
void ScriptedLink::SetEndless(const std::string& pattern) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_endless = pattern;
    m_changed.notify_all();
}

// Tells that the last byte was handed out, not that the reader has processed it. Pauses count as
// queued entries too. Returns false on a time-out.
bool ScriptedLink::WaitDrained(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_chunks.empty(); });
}

void ScriptedLink::SetCommType(int type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commType = type;
}

void ScriptedLink::FailWrites(int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failWrites = times;
}

// Returns a copy, as the log may grow while the test looks at it.
std::vector<std::string> ScriptedLink::Writes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}
std::vector<int> ScriptedLink::WriteTimeParams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writeTimeParams;
}
std::vector<int> ScriptedLink::WriteLengthArgs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writeLengthArgs;
}
std::vector<int> ScriptedLink::Timeouts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeouts;
}
std::vector<std::string> ScriptedLink::DeviceNames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceNames;
}
std::uint64_t ScriptedLink::ReadCalls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readCalls;
}
std::uint64_t ScriptedLink::BytesHandedOut() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesOut;
}

// Each call adds one entry to all three write logs, so the same index describes the same call in
// each of them.
int ScriptedLink::WriteData(const unsigned char* bytes, int* length, int timeParam) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = length ? *length : 0;
    m_writeLengthArgs.push_back(count);
    m_writeTimeParams.push_back(timeParam);
    if (m_failWrites != 0) {
        // A negative count is not decremented, which makes the failure permanent.
        if (m_failWrites > 0) --m_failWrites;
        // A failed write is logged as an empty text to keep the logs aligned.
        m_writes.emplace_back();
        return 0;
    }
    m_writes.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(count, 0)));
    return 1;
}

// On entry *length is the buffer's capacity; on return it is non-zero if more can be read at once,
// while the result is the number of bytes copied.
int ScriptedLink::ReadData(char* buffer, int* length, int wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_readCalls;
    int capacity = length ? *length : 0;
    if (!m_endless.empty()) {
        int n = std::min<int>(capacity, static_cast<int>(m_endless.size()));
        std::memcpy(buffer, m_endless.data(), static_cast<std::size_t>(n));
        m_bytesOut += static_cast<std::uint64_t>(n);
        *length = capacity;  // always more ready
        return n;
    }
    if (m_chunks.empty()) {
        // Like a socket read with a time-out: wait for bytes, then give up.
        m_changed.wait_for(lock, std::chrono::milliseconds(std::max(wait, 0)),
                           [this] { return !m_chunks.empty() || !m_endless.empty(); });
        // A pattern set during the wait ends it early, but this call still returns 0 and the next
        // one serves the pattern.
        if (m_chunks.empty()) {
            *length = 0;
            return 0;
        }
    }
    Chunk& front = m_chunks.front();
    if (front.pause) {
        m_chunks.pop_front();
        m_changed.notify_all();
        *length = 0;
        return 0;
    }
    // With capacity 4, the chunk "abcdef" takes two reads, "abcd" and then "ef".
    int n = std::min<int>(capacity, static_cast<int>(front.bytes.size()));
    std::memcpy(buffer, front.bytes.data(), static_cast<std::size_t>(n));
    m_bytesOut += static_cast<std::uint64_t>(n);
    front.bytes.erase(0, static_cast<std::size_t>(n));
    if (front.bytes.empty()) m_chunks.pop_front();
    // A pause next in line counts as nothing ready, so the reader sees the gap.
    bool more = !m_chunks.empty() && !m_chunks.front().pause;
    *length = more ? capacity : 0;
    m_changed.notify_all();
    return n;
}

int ScriptedLink::SetDeviceName(const char* deviceName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceNames.emplace_back(deviceName ? deviceName : "");
    return 0;
}

int ScriptedLink::GetCommType() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commType;
}

int ScriptedLink::SetTimeout(int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeouts.push_back(value);
    return 0;
}

}  // namespace standin
}  // namespace vantrel
