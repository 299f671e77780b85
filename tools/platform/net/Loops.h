// The threads the stations are served on: one event loop each, every
// connection on one of them for its whole life (so a station's events keep
// their order), given out in turn. One loop is the caller's own io_context
// and no thread is started. Each loop times itself and warns when it runs
// late: a loop that cannot keep up answers every station it serves late.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "tools/platform/dialogue/Events.h"

namespace vantrel::platform {

class Loops {
public:
    // count <= 1: everything on main.
    Loops(asio::io_context& main, int count, EventSink& sink);
    ~Loops();
    Loops(const Loops&) = delete;
    Loops& operator=(const Loops&) = delete;

    void start();
    // The loop of the next connection.
    asio::io_context& next();
    // Waits until each loop has run what was posted to it so far, then
    // ends the loop threads (what is posted later is not run).
    void stop();
    std::size_t size() const { return _loops.empty() ? 1 : _loops.size(); }

private:
    struct Loop {
        explicit Loop(int n) : number(n) {}
        const int number;  // 0: main
        asio::io_context own;
        asio::io_context* io = nullptr;
        std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
        std::unique_ptr<asio::steady_timer> probe;
        bool late = false;
        std::thread thread;
    };

    void arm_probe(Loop& loop);
    static void run(Loop& loop);

    asio::io_context& _main;
    EventSink& _sink;
    Loop _main_loop{0};
    std::vector<std::unique_ptr<Loop>> _loops;
    std::size_t _next = 0;
    std::atomic<bool> _stopped{false};
};

// The loops for max_stations: one per 2,500 stations, at most the cores
// (and 8); threads > 0 says how many.
int loop_count(int threads, int max_stations);

}  // namespace vantrel::platform
