// A link for tests: hands out chosen chunks per ReadData, records every
// WriteData, and fails or floods on demand. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/ICommunication.h"

namespace vantrel {
namespace standin {

class ScriptedLink final : public ICommunication {
public:
    // Queues bytes; each queued chunk is what one ReadData hands out (cut at
    // the caller's capacity, the rest stays queued).
    void Push(const std::string& chunk);
    // Queues a read that returns nothing, which ends the driver's drain.
    void PushPause();
    // Every read from now on returns `pattern` (cut at capacity) and reports
    // more bytes ready: a peer that never pauses. An empty pattern ends it.
    void SetEndless(const std::string& pattern);
    // Blocks until every queued chunk was handed out (or the timeout).
    bool WaitDrained(int timeoutMs);

    void SetCommType(int type);
    // The next `times` writes fail (return 0); times < 0: always.
    void FailWrites(int times);

    std::vector<std::string> Writes() const;
    std::vector<int> WriteTimeParams() const;
    std::vector<int> WriteLengthArgs() const;
    std::vector<int> Timeouts() const;
    std::vector<std::string> DeviceNames() const;
    std::uint64_t ReadCalls() const;
    std::uint64_t BytesHandedOut() const;

    int WriteData(const unsigned char* bytes, int* length, int timeParam) override;
    int ReadData(char* buffer, int* length, int wait) override;
    int SetDeviceName(const char* deviceName) override;
    int GetCommType() override;
    int SetTimeout(int value) override;

    virtual ~ScriptedLink() = default;

private:
    struct Chunk {
        std::string bytes;
        bool pause = false;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    std::string m_endless;
    int m_commType = 1;
    int m_failWrites = 0;
    std::vector<std::string> m_writes;
    std::vector<int> m_writeTimeParams;
    std::vector<int> m_writeLengthArgs;
    std::vector<int> m_timeouts;
    std::vector<std::string> m_deviceNames;
    std::uint64_t m_readCalls = 0;
    std::uint64_t m_bytesOut = 0;
};

}  // namespace standin
}  // namespace vantrel
