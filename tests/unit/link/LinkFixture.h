// A link object wired to a fake database (channel 0) and a scripted link,
// driven either directly through _receive_bytes or by its receive thread.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hj212/link/Hj212Link.h"
#include "hostbridge/TavoData.h"
#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/RecordingRtdb.h"

namespace linktest {

struct Receiver {
    vantrel::testsupport::RecordingRtdb db;
    vantrel::standin::ScriptedLink link;
    TAVO_DATA data;
    HJ::HJ212_link sys;

    explicit Receiver(DATATYPE channel0 = DT_INT) {
        db.AddChannel(0, channel0);
        data.m_pRtdb = &db;
        data.m_pComm = &link;
        sys.set_host_data(&data);
    }
    ~Receiver() { sys.stop(); }

    void feed(const std::string& bytes) {
        vantrel::testsupport::LinkAccess::receive_bytes(sys, bytes.data(), bytes.size());
    }
    void feed_all(const std::vector<std::string>& reads) {
        for (const auto& r : reads) feed(r);
    }
    std::vector<std::string> queued() {
        std::lock_guard<HJ::Mutex> lock(vantrel::testsupport::LinkAccess::mutex(sys));
        return {vantrel::testsupport::LinkAccess::recv_queue(sys).begin(),
                vantrel::testsupport::LinkAccess::recv_queue(sys).end()};
    }
    std::size_t queue_size() { return sys.queue_size(); }
};

// Polls cond until it holds or the limit passes; true when it held.
template <class Cond>
bool wait_for(Cond cond, int limit_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Cuts text into pieces of the given size (the last may be shorter).
inline std::vector<std::string> pieces(const std::string& text, std::size_t size) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size(); i += size) out.push_back(text.substr(i, size));
    return out;
}

}  // namespace linktest
