/*
 * Runs a set of io_contexts on a thread apiece, hands them out in turn and measures how late a
 * timer fires on each. An empty _loops stands for the single-loop case: next() then gives the
 * caller's context, and only the probe is added to it. After start(), a probe handler re-arms
 * itself until _stopped is set or its timer is cancelled. stop() first drains the loops, then ends
 * and joins them, so it must not be called from a loop thread, which would wait for itself.
 */
#include "tools/platform/net/Loops.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <iostream>

namespace vantrel::platform {

namespace {

constexpr auto kProbeEvery = std::chrono::milliseconds(500);
// A loop this late warns; the warning ends when it is on time again.
constexpr auto kLate = std::chrono::milliseconds(1000);
constexpr auto kOnTime = std::chrono::milliseconds(100);
constexpr int kStationsPerLoop = 2500;
constexpr int kMaxLoops = 8;

}  // namespace

int loop_count(int threads, int max_stations) {
    if (threads > 0) return threads;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Rounds up: 2500 stations give 4999 / 2500 = 1 loop, 2501 give 5000 / 2500 = 2. The smallest
    // of this, the cores and kMaxLoops wins.
    const int wanted = (std::max(1, max_stations) + kStationsPerLoop - 1) / kStationsPerLoop;
    return std::max(1, std::min({wanted, cores, kMaxLoops}));
}

Loops::Loops(asio::io_context& main, int count, EventSink& sink) : _main(main), _sink(sink) {
    _main_loop.io = &main;
    for (int i = 0; count > 1 && i < count; ++i) {
        auto loop = std::make_unique<Loop>(i + 1);
        loop->io = &loop->own;
        // Without the guard run() would return as soon as a loop had nothing pending, and
        // connections given to it later would go unserved.
        loop->work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
            asio::make_work_guard(loop->own));
        _loops.push_back(std::move(loop));
    }
}

Loops::~Loops() { stop(); }

void Loops::start() {
    if (_loops.empty()) {
        arm_probe(_main_loop);
        return;
    }
    for (auto& loop : _loops) {
        // Armed before the thread exists, so the probe is created and first set without another
        // thread running the loop.
        arm_probe(*loop);
        Loop& l = *loop;
        l.thread = std::thread([&l] { run(l); });
    }
}

// A handler that throws would end the thread and leave its stations
// unserved; it is told, and the loop goes on.
void Loops::run(Loop& loop) {
    for (;;) {
        try {
            // Returns normally once stop() has ended the context; after an exception run() can be
            // called again without a restart.
            loop.io->run();
            return;
        } catch (const std::exception& e) {
            std::cerr << "hj212-platform: network thread " << loop.number << ": " << e.what() << '\n';
        } catch (...) {
            std::cerr << "hj212-platform: network thread " << loop.number << ": unknown exception\n";
        }
    }
}

asio::io_context& Loops::next() {
    if (_loops.empty()) return _main;
    Loop& loop = *_loops[_next];
    _next = (_next + 1) % _loops.size();
    return *loop.io;
}

void Loops::arm_probe(Loop& loop) {
    if (!loop.probe) loop.probe = std::make_unique<asio::steady_timer>(*loop.io);
    const auto due = std::chrono::steady_clock::now() + kProbeEvery;
    loop.probe->expires_at(due);
    loop.probe->async_wait([this, &loop, due](const asio::error_code& ec) {
        if (ec || _stopped) return;
        const auto late = std::chrono::steady_clock::now() - due;
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(late).count();
        const std::string which = _loops.empty() ? "the network loop" : "network thread " + std::to_string(loop.number);
        // Two thresholds keep the warning from flapping: 1000 ms late starts it, under 100 ms ends
        // it, and 400 ms changes nothing either way.
        if (!loop.late && late >= kLate) {
            loop.late = true;
            _sink.emit({{"event", "warning"},
                        {"source", "network"},
                        {"behind", true},
                        {"message", which + " runs " + std::to_string(ms) +
                                        " ms late: its stations' replies are late (more threads: --threads)"}});
        } else if (loop.late && late < kOnTime) {
            loop.late = false;
            _sink.emit({{"event", "warning"},
                        {"source", "network"},
                        {"behind", false},
                        {"message", which + " is on time again"}});
        }
        arm_probe(loop);
    });
}

void Loops::stop() {
    // The destructor calls stop() too; the exchange makes a second call return at once.
    if (_stopped.exchange(true)) return;
    if (_main_loop.probe) _main_loop.probe->cancel();
    std::vector<std::future<void>> done;
    for (auto& loop : _loops) {
        if (!loop->thread.joinable()) continue;
        auto ran = std::make_shared<std::promise<void>>();
        done.push_back(ran->get_future());
        Loop& l = *loop;
        // Posted behind the handlers already queued, so the promise is set only after they have
        // run. The probe is cancelled here because its timer belongs to the loop's thread.
        asio::post(l.own, [ran, &l] {
            if (l.probe) l.probe->cancel();
            ran->set_value();
        });
    }
    for (auto& f : done) f.wait();
    for (auto& loop : _loops) {
        loop->work.reset();
        loop->own.stop();
        if (loop->thread.joinable()) loop->thread.join();
    }
}

}  // namespace vantrel::platform
