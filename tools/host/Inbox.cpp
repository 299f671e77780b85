/*
 * Carries typed lines, the end of input and the stop request to the thread sleeping in WaitUntil.
 * Changes are made under m_mutex and announced on m_cond after it is released. Where both locks
 * are needed, m_observerMutex is taken first.
 */
#include "tools/host/Inbox.h"

namespace hostrt {

namespace {
// A user cannot type faster; a pipe that floods the host is cut here.
constexpr std::size_t kMaxQueuedLines = 1024;
}  // namespace

void Inbox::PushLine(std::string line) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A line arriving at a full queue is dropped; those already waiting stay.
        if (m_lines.size() >= kMaxQueuedLines) return;
        m_lines.push_back(std::move(line));
    }
    m_cond.notify_all();
}

void Inbox::EndInput() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inputEnded = true;
    }
    m_cond.notify_all();
}

void Inbox::RequestStop(const std::string& reason) {
    std::lock_guard<std::mutex> observing(m_observerMutex);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stop) {
            m_stop = reason;
            m_stopping = true;
            first = true;
        }
    }
    m_cond.notify_all();
    // Runs with m_observerMutex held, so the observer must not call RequestStop or OnStop. m_mutex
    // is free, so it may call StopReason.
    if (first && m_onStop) m_onStop();
}

void Inbox::OnStop(std::function<void()> observer) {
    std::lock_guard<std::mutex> observing(m_observerMutex);
    m_onStop = std::move(observer);
    if (m_onStop && StopReason()) m_onStop();
}

void Inbox::WaitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Once the input has ended or a stop is set, this returns at once.
    m_cond.wait_until(lock, until, [&] { return m_stop || m_inputEnded || !m_lines.empty(); });
}

std::optional<std::string> Inbox::PopLine() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lines.empty()) return std::nullopt;
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

std::optional<std::string> Inbox::StopReason() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

bool Inbox::InputDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputEnded && m_lines.empty();
}

}  // namespace hostrt
