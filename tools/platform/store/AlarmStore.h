// Exceedance events kept in the store, so that open alarms and who
// acknowledged which survive a restart of the platform. The web view hands
// each change to save(), which only queues it: a writer thread of its own
// writes the newest state of each event, so the frame path never waits on
// the disk.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/platform/monitor/AlarmTracker.h"
#include "tools/platform/store/StoreSql.h"

namespace vantrel::platform {

class AlarmStore {
public:
    // Events waiting to be written at most; more are counted and dropped.
    static constexpr std::size_t kMaxPending = 10000;

    AlarmStore() = default;
    ~AlarmStore();
    AlarmStore(const AlarmStore&) = delete;
    AlarmStore& operator=(const AlarmStore&) = delete;

    // A connection of its own to the store's file (made with the alarms
    // table when it lacks one); false with a message.
    bool open(const std::string& path, std::string& error);
    // The open events and the newest closed ones, oldest first.
    std::vector<AlarmEvent> load(std::size_t closed_kept);
    void save(const AlarmEvent& event);
    // Writes what is queued and stops the writer.
    void close();
    std::size_t dropped() const;

private:
    void run();
    bool write(const std::vector<AlarmEvent>& events);

    SqlDb _db;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::map<std::int64_t, AlarmEvent> _pending;  // by id: the newest state only
    bool _stopping = false;
    std::size_t _dropped = 0;
    std::thread _writer;
};

}  // namespace vantrel::platform
