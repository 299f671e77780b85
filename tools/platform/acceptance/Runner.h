// The platform's side of an acceptance run: listens, waits for one station
// and takes it through the profile's steps, answering it as a platform does
// except where a step says otherwise, and records everything in a Run.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "tools/platform/acceptance/Profile.h"
#include "tools/platform/acceptance/Run.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/FrameCutter.h"
#include "tools/platform/dialogue/QnClock.h"

namespace vantrel::platform::acceptance {

struct RunnerSettings {
    std::string listen = "127.0.0.1";
    int port = 9000;
    double wait_s = 60;  // for the station to connect
};

// The steps a run takes, in order, for progress reports.
const std::vector<std::string>& step_names();

class Runner {
public:
    Runner(const Profile& profile, RunnerSettings settings, platform::EventSink& sink);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    bool open(std::string& error);
    // Listens again on the same port, after an outage.
    bool listen_again(std::string& error);
    int port() const { return _port; }
    // The whole run; the station's link is closed at the end.
    Run run();

private:
    using Clock = std::chrono::steady_clock;

    double now() const;
    double wall() const;
    void step(const std::string& name);
    // Reads, records and answers until `until` holds or `seconds` pass.
    void pump(double seconds, const std::function<bool()>& until = {});
    // pump() for a long wait, telling what it waits for, the time left and,
    // when known (expected_at >= 0, run time), when it should be over.
    void wait(const std::string& what, double seconds, const std::function<bool()>& until, double expected_at = -1);
    // Run time of the station's next hour boundary: its periods keep to the local clock.
    double next_hour_end() const;
    bool accept_station();
    void close_station();
    void on_bytes(const char* data, std::size_t n);
    void on_frame(Frame& f);
    void write(const std::string& bytes, const std::string& step_bytes_note = std::string());
    void send_segment(const std::string& segment);
    // Sends a request line and waits for its end (9012, or a refusing 9011).
    const Sent& exchange(const std::string& purpose, const std::string& line, const std::string& data_cn = {},
                         double wait = 0);
    std::string request_text(const std::string& line, std::string& qn);
    void wait_whole_second();
    // A request reading an interval back; the value it read, or -1.
    int read_back(const std::string& purpose, const std::string& cn, const std::string& key, const std::string& expect);
    // Stops uploads of cn with a notification and starts them again.
    void pause(const std::string& stop, const std::string& cn);
    bool new_upload_after(double t) const;
    bool bind_listener(int port, std::string& error);
    bool upload_after(double t, const std::string& cn = std::string()) const;
    bool answer_seen(const std::string& qn, bool final_only) const;

    const Profile& _p;
    RunnerSettings _settings;
    platform::EventSink& _sink;
    int _listen_fd = -1;
    int _fd = -1;
    int _port = 0;
    int _station_id = 0;
    Clock::time_point _start;
    double _wall_start = 0;
    std::string _step;
    std::size_t _step_index = 0;
    platform::FrameCutter _cutter;
    platform::QnClock _qns;
    Run _run;
    bool _withhold_next = false;
    std::set<std::string> _withheld;
    bool _asked_time = false;
    bool _defer = false;
    std::vector<std::string> _deferred;
    std::set<std::string> _qns_before_outage;
};

}  // namespace vantrel::platform::acceptance
