// One connected station: reads and reports its frames, writes frames to it
// one at a time, misbehaving as the options say.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

#include "tools/platform/dialogue/Dialogue.h"
#include "tools/platform/dialogue/EventBudget.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/FrameCutter.h"
#include "tools/platform/dialogue/GarbageRun.h"
#include "tools/platform/net/Options.h"

namespace vantrel::platform {

class Station : public std::enable_shared_from_this<Station> {
public:
    using ClosedHandler = std::function<void(int id)>;
    // Calls its argument with true once what the station sent so far is
    // stored, false when it will not be (Store::when_stored).
    using StoreGate = std::function<void(std::function<void(bool stored)>)>;

    Station(int id, asio::ip::tcp::socket socket, const Options& options, EventSink& sink, ClosedHandler closed);

    int id() const { return _id; }
    // The loop the station is served on: every call but id() and the
    // constructor is made there.
    asio::any_io_executor executor() { return _socket.get_executor(); }
    // Starts reading; frames and requests are the ones each station gets
    // when it connects.
    void start(const std::vector<std::string>& frames, const std::vector<std::string>& requests = {});
    // Queues a request line for the dialogue (RequestCatalog.h).
    void request(const std::string& line);
    // Queues one frame; a full send queue drops it with an error event.
    void send(const std::string& frame);
    void close(const std::string& reason);
    bool closed() const { return _closed; }
    // Frames waiting in the send queue.
    std::size_t queued() const { return _jobs.size(); }
    // Data replies wait for the store from now on.
    void set_store_gate(StoreGate gate) { _store_gate = std::move(gate); }

private:
    struct Job {
        std::string bytes;  // garbage and frame
        int copies_left;
    };

    using Clock = std::chrono::steady_clock;

    // Station events pass the per-second cap; connect and disconnect do not.
    void report(const common::Event& event, const common::FrameRecordPtr& frame = nullptr);
    void report_frame(const common::FrameRecordPtr& frame);
    void report_folded(Clock::time_point now, bool all);
    void report_garbage();
    // Every quarter second: garbage runs, folded counts and the time limits.
    void arm_tick();
    void on_tick();
    void read_more();
    void on_read(const asio::error_code& ec, std::size_t n);
    // A valid frame to the dialogue.
    void answer(const common::FrameRecord& frame);
    void run_dialogue(Dialogue::Output& out);
    void arm_dialogue();
    void write_next();
    void send_when_stored(const std::string& frame);
    void on_written(const asio::error_code& ec, std::size_t n);

    const int _id;
    asio::ip::tcp::socket _socket;
    asio::steady_timer _pause;
    asio::steady_timer _tick;
    const Options& _options;
    EventSink& _sink;
    StoreGate _store_gate;
    ClosedHandler _closed_handler;
    const std::string _garbage;

    std::array<char, 4096> _read_buffer{};
    FrameCutter _cutter;
    GarbageRun _garbage_run;
    EventBudget _budget;
    Clock::time_point _last_byte;
    Clock::time_point _unfinished_since;  // first byte not yet in a frame
    bool _unfinished = false;

    std::deque<Job> _jobs;
    std::size_t _queued_bytes = 0;
    std::size_t _offset = 0;  // sent of the front job's current copy
    int _writes = 0;          // writes so far for that copy
    bool _busy = false;       // a write or a pause is in progress
    bool _paused = false;     // the pause before the next piece is over
    bool _closed = false;
    std::string _piece;  // the bytes of the write in flight

    Dialogue _dialogue;
    asio::steady_timer _dialogue_timer;
    Dialogue::Clock::time_point _dialogue_wake = Dialogue::Clock::time_point::max();
};

// The dialogue settings the command line gives.
DialogueSettings dialogue_settings(const Options& options);

}  // namespace vantrel::platform
