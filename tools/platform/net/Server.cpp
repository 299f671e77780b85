/*
 * Accepts connections on the main context, makes each one a station on the loop its socket was
 * accepted for, and passes lines, timer rounds, requests and replays on to the stations. open()
 * has to succeed before start(), which begins accepting on the bound socket. Work for a station is
 * dispatched to that station's executor, so its own state is touched on one loop only. The station
 * map is shared between the loops and the main context and is guarded by _stations_mutex. stop()
 * shuts the sources of new work first, then the stations, then the loops.
 */
#include "tools/platform/net/Server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>

#include <unistd.h>

#include "tools/platform/net/Replay.h"

namespace vantrel::platform {

namespace {

constexpr std::size_t kMaxStdinLine = 64 * 1024;
constexpr int kAcceptRetryMs = 200;

// The peer may already have hung up; the error_code overload then yields "unknown" where the other
// one would throw.
std::string peer_of(const asio::ip::tcp::socket& socket) {
    asio::error_code ec;
    const auto ep = socket.remote_endpoint(ec);
    if (ec) return "unknown";
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

}  // namespace

Server::Server(asio::io_context& io, const Options& options, EventSink& sink, std::vector<std::string> frames)
    : _io(io),
      _options(options),
      _sink(sink),
      _frames(std::move(frames)),
      _loops(io, loop_count(options.threads, options.max_stations), sink),
      _acceptor(io),
      _accept_retry(io),
      _round(io),
      _stdin(io),
      _stdin_buffer(kMaxStdinLine) {}

bool Server::open(std::string& error) {
    asio::error_code ec;
    const auto address = asio::ip::make_address(_options.listen, ec);
    if (ec) {
        error = "bad listen address " + _options.listen;
        return false;
    }
    const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(_options.port));
    // Reusing the address lets a restarted simulator take its port back at once.
    _acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the one before it succeeded, so ec still holds the first failure when
    // it is reported below.
    if (!ec) _acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) _acceptor.bind(endpoint, ec);
    if (!ec) _acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + _options.listen + ":" + std::to_string(_options.port) + ": " + ec.message();
        return false;
    }
    // Read back from the socket because port 0 lets the system choose one; the event then names
    // the real port.
    _port = _acceptor.local_endpoint(ec).port();
    _sink.emit({{"event", "listening"}, {"address", _options.listen}, {"port", _port}});
    return true;
}

void Server::start() {
    _loops.start();
    accept_next();
    // With rounds at 1 the lines sent on connect are the only round, so the timer is not needed.
    if (_options.every_ms > 0 && _options.rounds != 1) {
        _round.expires_after(std::chrono::milliseconds(_options.every_ms));
        arm_round();
    }
    if (_options.read_stdin) {
        asio::error_code ec;
        // Watching a duplicate means that closing _stdin in stop() leaves the process's own
        // descriptor open. If assign fails, the duplicate is still ours to close.
        const int fd = ::dup(STDIN_FILENO);
        if (fd >= 0) _stdin.assign(fd, ec);
        if (fd < 0 || ec) {
            if (fd >= 0) ::close(fd);
            _sink.emit({{"event", "error"},
                        {"message", "stdin cannot be watched (use a pipe or a terminal, or --send-file)"}});
        } else {
            read_stdin();
        }
    }
}

void Server::stop(const std::string& reason) {
    if (_stopped) return;
    // Set before anything is cancelled, so that handlers still to run see it and do not accept,
    // read or re-arm again.
    _stopped = true;
    asio::error_code ignored;
    _acceptor.close(ignored);
    _accept_retry.cancel();
    _round.cancel();
    if (_stdin.is_open()) _stdin.close(ignored);
    // Each station is closed on its own loop; close() takes it out of the map.
    for (const auto& entry : stations()) {
        const auto s = entry.second;
        asio::dispatch(s->executor(), [s] { s->close("stop"); });
    }
    for (const auto& weak : _replays)
        if (const auto replay = weak.lock()) asio::dispatch(replay->executor(), [replay] { replay->stop(); });
    _replays.clear();
    // Waits for the closes: every disconnect comes before the stop.
    _loops.stop();
    {
        // Taken only after the loops have ended: closing stations need this mutex to leave the
        // map, and holding it across the wait above would block them.
        std::lock_guard<std::mutex> lock(_stations_mutex);
        _stations.clear();
    }
    _sink.emit({{"event", "stop"}, {"reason", reason}});
}

// The shared pointer keeps the station alive for the caller even if it closes and leaves the map a
// moment later.
std::shared_ptr<Station> Server::station(int id) {
    std::lock_guard<std::mutex> lock(_stations_mutex);
    const auto it = _stations.find(id);
    return it == _stations.end() ? nullptr : it->second;
}

// A copy: a station that closes takes itself out of the map.
std::map<int, std::shared_ptr<Station>> Server::stations() {
    // The lock covers the copy alone. A dispatch may run a close inline while the caller walks the
    // result, and that close takes the same mutex.
    std::lock_guard<std::mutex> lock(_stations_mutex);
    return _stations;
}

// True means that the station was found and the line handed to its loop, not that the request was
// sent or answered. The line is captured by value because it may run after this returns.
bool Server::request_to(int id, const std::string& line) {
    const auto s = station(id);
    if (!s) {
        _sink.emit({{"event", "error"}, {"message", "no station " + std::to_string(id)}});
        return false;
    }
    asio::dispatch(s->executor(), [s, line] { s->request(line); });
    return true;
}

bool Server::send_to(int id, const std::string& frame) {
    const auto s = station(id);
    if (!s) {
        _sink.emit({{"event", "error"}, {"message", "no station " + std::to_string(id)}});
        return false;
    }
    asio::dispatch(s->executor(), [s, frame] { s->send(frame); });
    return true;
}

void Server::set_replay(std::vector<ReplayFrame> frames, double speed) {
    // Replays refer to _replay without copying it, so this belongs before start(): replacing the
    // frames later would pull them from under a running replay.
    _replay = std::move(frames);
    _replay_speed = speed;
}

void Server::accept_next() {
    // The loop is chosen before the connection arrives, since the socket is created on that loop's
    // context and stays there.
    _accepting = &_loops.next();
    _acceptor.async_accept(*_accepting, [this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        on_accept(ec, std::move(socket));
    });
}

void Server::on_accept(const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (_stopped || ec == asio::error::operation_aborted) return;
    if (ec) {
        // Out of descriptors, for example: try again later, not in a loop.
        _sink.emit({{"event", "error"}, {"message", "accept failed: " + ec.message()}});
        _accept_retry.expires_after(std::chrono::milliseconds(kAcceptRetryMs));
        _accept_retry.async_wait([this](const asio::error_code& wait) {
            if (!wait && !_stopped) accept_next();
        });
        return;
    }
    const std::string peer = peer_of(socket);
    std::size_t served = 0;
    {
        std::lock_guard<std::mutex> lock(_stations_mutex);
        served = _stations.size();
    }
    // The connection is accepted first and then closed, so a peer over the limit is turned away
    // instead of waiting in the backlog. With max_stations 16 and 16 served, the next one is
    // refused.
    if (served >= static_cast<std::size_t>(_options.max_stations)) {
        _sink.emit({{"event", "refused"}, {"peer", peer}, {"reason", "too many stations"}});
        asio::error_code ignored;
        socket.close(ignored);
    } else {
        const int id = _next_id++;
        // Erases by id, so the callback holds no reference to its own station, which would keep it
        // alive for good. It can run on a loop thread, hence the lock.
        auto station = std::make_shared<Station>(id, std::move(socket), _options, _sink, [this](int gone) {
            std::lock_guard<std::mutex> lock(_stations_mutex);
            _stations.erase(gone);
        });
        // Set before the station enters the map, while no other thread can reach it.
        if (_store_gate) station->set_store_gate(_store_gate);
        {
            std::lock_guard<std::mutex> lock(_stations_mutex);
            _stations[id] = station;
        }
        // Emitted ahead of the dispatch below, so the connect comes before whatever start()
        // reports.
        _sink.emit({{"event", "connect"}, {"station", id}, {"peer", peer}});
        std::shared_ptr<Replay> replay;
        if (!_replay.empty()) {
            // Finished replays leave expired pointers behind; dropping them here keeps the list
            // from growing with every connection.
            _replays.erase(std::remove_if(_replays.begin(), _replays.end(),
                                          [](const std::weak_ptr<Replay>& r) { return r.expired(); }),
                           _replays.end());
            replay = std::make_shared<Replay>(station->executor(), _replay, _replay_speed, station, _sink);
            _replays.push_back(replay);
        }
        // From here on the station is its loop's.
        asio::dispatch(station->executor(), [this, station, replay] {
            station->start(_frames, _options.requests);
            if (replay) replay->start();
        });
    }
    accept_next();
}

void Server::arm_round() {
    _round.async_wait([this](const asio::error_code& ec) {
        if (ec || _stopped) return;
        const auto all = stations();
        // The lines a station got when it connected were its first round;
        // each station counts its own, so a late one gets all N too.
        for (auto it = _rounds_done.begin(); it != _rounds_done.end();)
            it = all.count(it->first) ? std::next(it) : _rounds_done.erase(it);
        for (const auto& entry : all) {
            // A station seen for the first time starts at 1, for its connect lines. With rounds =
            // 3 it is sent the lines on two ticks, reaching 2 and then 3, and is skipped from the
            // third on.
            int& done = _rounds_done.emplace(entry.first, 1).first->second;
            if (_options.rounds > 0 && done >= _options.rounds) continue;
            const auto s = entry.second;
            // _frames is read on the stations' loops without a lock, so it must not change once
            // the server has started.
            asio::dispatch(s->executor(), [this, s] {
                for (const auto& frame : _frames) s->send(frame);
            });
            ++done;
        }
        // Counted from the last expiry and not from now, so the time spent in this handler does
        // not add up to a drift.
        _round.expires_at(_round.expiry() + std::chrono::milliseconds(_options.every_ms));
        arm_round();
    });
}

void Server::read_stdin() {
    asio::async_read_until(_stdin, _stdin_buffer, '\n', [this](const asio::error_code& ec, std::size_t n) {
        if (_stopped || ec == asio::error::operation_aborted) return;
        // Reported when the buffer has reached its kMaxStdinLine limit with no line end in it;
        // unless it is emptied, no further read can make progress.
        if (ec == asio::error::not_found) {
            // A line longer than the buffer: dropped whole, up to its end,
            // and reported once however long it is.
            if (!_stdin_skipping)
                _sink.emit({{"event", "error"}, {"message", "stdin line longer than 64 KiB dropped"}});
            _stdin_buffer.consume(_stdin_buffer.size());
            _stdin_skipping = true;
            read_stdin();
            return;
        }
        if (ec) {
            // End of input: a last line without a line end still counts.
            if (_stdin_buffer.size() > 0 && !_stdin_skipping) {
                std::string rest(asio::buffers_begin(_stdin_buffer.data()), asio::buffers_end(_stdin_buffer.data()));
                _stdin_buffer.consume(_stdin_buffer.size());
                on_stdin_line(rest);
            }
            return;
        }
        // n counts up to and including the line end. The buffer may already hold the start of
        // later lines, so only n bytes are taken out.
        std::string line(asio::buffers_begin(_stdin_buffer.data()), asio::buffers_begin(_stdin_buffer.data()) + n);
        _stdin_buffer.consume(n);
        if (_stdin_skipping) {
            // The tail of the overlong line: not a line of its own.
            _stdin_skipping = false;
            read_stdin();
            return;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        on_stdin_line(line);
        read_stdin();
    });
}

void Server::on_stdin_line(const std::string& line) {
    std::string text = line;
    // 0 means all stations, a positive value one station, and -1 an id that cannot exist. For "@12
    // abc" the space is at 3, so the id is "12" and the text "abc"; "@x abc" parses as 0 and
    // becomes -1, which ends in the "no station" error.
    int target = 0;
    if (!text.empty() && text[0] == '@') {
        const std::size_t space = text.find(' ');
        const std::string id = text.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        const long value = std::strtol(id.c_str(), nullptr, 10);
        target = (value > 0 && value < 1000000000L) ? static_cast<int>(value) : -1;
        text = space == std::string::npos ? std::string() : text.substr(space + 1);
    }
    // "request NAME ..." goes to the dialogue instead of the wire.
    const bool is_request = text.compare(0, 8, "request ") == 0;
    // Built once, before the target is looked up, so each station gets the same bytes. A line that
    // bytes_for_line turns down is sent to nobody.
    std::string payload;
    if (is_request) payload = text.substr(8);
    else if (!bytes_for_line(text, _options.faults, payload)) return;
    auto deliver = [&](const std::shared_ptr<Station>& s) {
        // Captures copies, since with several loops this runs after on_stdin_line has returned and
        // its locals are gone.
        asio::dispatch(s->executor(), [s, is_request, payload] {
            if (is_request) s->request(payload);
            else s->send(payload);
        });
    };
    if (target != 0) {
        const auto s = station(target);
        if (!s) _sink.emit({{"event", "error"}, {"message", "no station " + std::to_string(target)}});
        else deliver(s);
        return;
    }
    const auto all = stations();
    if (all.empty()) _sink.emit({{"event", "error"}, {"message", "no station connected"}});
    for (const auto& entry : all) deliver(entry.second);
}

}  // namespace vantrel::platform
