// What a run of the simulator is told to do: the server, its stations'
// requests and misbehaviour, the store and the web view (cli/ fills it from
// the command line).
#pragma once

#include <string>
#include <vector>

#include "tools/platform/dialogue/SendLines.h"

namespace vantrel::platform {

struct Options {
    std::string listen = "127.0.0.1";
    int port = 9000;
    bool json = false;
    std::string log;      // JSON events to this file as well
    double duration = 0;  // seconds; 0 runs until a signal
    int max_stations = 16;
    int threads = 0;  // network loops; 0: one per 2,500 stations, at most the cores and 8
    // A station that holds a slot without using it is let go: nothing
    // received for idle_timeout seconds, or bytes that have not made a
    // complete frame within frame_timeout seconds of the first of them.
    // 0 turns a limit off.
    double idle_timeout = 300;
    double frame_timeout = 60;
    int max_events = 1000;  // per station and second; the rest are folded (0 = no cap)

    std::vector<std::string> send;  // lines for each station on connect
    std::string send_file;
    int every_ms = 0;  // repeat the lines on a timer
    int rounds = 0;    // timer rounds; 0 = no limit
    bool read_stdin = false;
    bool ack = false;

    // Requests to each station, one exchange after another.
    std::vector<std::string> requests;
    std::string request_file;
    double timeout = 5.0;  // seconds, for each answer a station owes
    int retries = 3;
    int request_gap_ms = 500;
    std::string pw;  // empty: the station's own, as its frames show it (123456 until then)
    std::string mn;  // empty: the station's own
    int drop_acks = 0;

    // The store and the web view (built where SQLite and cpp-httplib are).
    std::string db;
    double keep_days = 0;
    long long max_rows = 0;
    int db_max_mib = 0;     // 0: the store grows as far as the disk allows
    int db_queue_mib = 64;  // memory of the events waiting for the store; past it they are dropped and told
    int web_port = -1;      // -1: no web view; 0 picks a free port
    std::string web_address = "127.0.0.1";
    std::string limits;    // JSON file of factor limits the web view marks values against
    std::string stations;  // the stations file: names, ST, area and declared intervals by MN

    std::string replay;       // a capture of raw frames or a stored run
    double replay_speed = 1;  // 1: the original pace; N: N times faster; 0: no waits

    // Misbehaviour on purpose.
    int chunk = 0;  // bytes per write; 0 = the whole frame in one write
    int chunk_delay_ms = 0;
    int delay_ms = 0;
    std::string garbage;  // C escapes allowed
    int flood = 1;
    ContentFaults faults;
};

}  // namespace vantrel::platform
