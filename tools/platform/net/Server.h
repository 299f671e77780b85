// The listening side: accepts stations, sends them the run's frames on
// connect and on a timer, and passes on lines typed on stdin. The stations
// are served on the network loops (Loops.h); the server's own work (accept,
// timer, stdin, stop) runs on the io_context it is given.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio.hpp>

#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/ReplayFrames.h"
#include "tools/platform/net/Loops.h"
#include "tools/platform/net/Options.h"
#include "tools/platform/net/Station.h"

namespace vantrel::platform {

class Server {
public:
    Server(asio::io_context& io, const Options& options, EventSink& sink, std::vector<std::string> frames);

    // Binds and listens, then reports the port; false with a message if not.
    bool open(std::string& error);
    void start();
    void stop(const std::string& reason);
    unsigned short port() const { return _port; }
    // Queues a dialogue request for one connected station; false if there
    // is none by that number. Call on the io thread.
    bool request_to(int id, const std::string& line);
    // Sends a whole frame to a station as it is; false (with an error event) when it has gone.
    bool send_to(int id, const std::string& frame);
    // Frames played to every station that connects (Replay.h).
    void set_replay(std::vector<ReplayFrame> frames, double speed);
    // Data replies wait for the store (set before start()).
    void set_store_gate(Station::StoreGate gate) { _store_gate = std::move(gate); }

private:
    void accept_next();
    void on_accept(const asio::error_code& ec, asio::ip::tcp::socket socket);
    void arm_round();
    void read_stdin();
    void on_stdin_line(const std::string& line);
    // The station by number (null when there is none), or all of them.
    std::shared_ptr<Station> station(int id);
    std::map<int, std::shared_ptr<Station>> stations();

    asio::io_context& _io;
    const Options& _options;
    EventSink& _sink;
    const std::vector<std::string> _frames;
    // Before the stations and the acceptor: they end before their loops do.
    Loops _loops;
    asio::io_context* _accepting = nullptr;  // the loop of the connection being accepted
    asio::ip::tcp::acceptor _acceptor;
    asio::steady_timer _accept_retry;
    asio::steady_timer _round;
    asio::posix::stream_descriptor _stdin;
    asio::streambuf _stdin_buffer;
    bool _stdin_skipping = false;  // the rest of an overlong line is still to come
    std::mutex _stations_mutex;    // a station leaves the map on its own loop
    std::map<int, std::shared_ptr<Station>> _stations;
    Station::StoreGate _store_gate;
    std::vector<ReplayFrame> _replay;
    std::vector<std::weak_ptr<class Replay>> _replays;  // stopped with the server
    double _replay_speed = 1;
    int _next_id = 1;
    std::map<int, int> _rounds_done;  // rounds each connected station got, by id
    unsigned short _port = 0;
    bool _stopped = false;
};

}  // namespace vantrel::platform
