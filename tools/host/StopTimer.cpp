/*
 * Requests a stop from its own thread at the deadline, unless destroyed earlier.
 */
#include "tools/host/StopTimer.h"

namespace hostrt {

StopTimer::StopTimer(Inbox& inbox, std::chrono::steady_clock::time_point deadline)
    : m_thread([this, &inbox, deadline] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_cond.wait_until(lock, deadline, [this] { return m_cancelled; })) inbox.RequestStop("duration");
      }) {}

StopTimer::~StopTimer() {
    {
        // Setting the flag under the lock keeps the thread from missing the notification between
        // check and wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
    }
    m_cond.notify_all();
    m_thread.join();
}

}  // namespace hostrt
