/*
 * Plays the platform's side of an acceptance session with one station over TCP and records it for
 * later judging. run() works through the steps in order on a single thread, and whatever waits
 * does so in pump(), which accepts, reads and hands bytes to the cutter. The frames cut there are
 * appended to the run and answered at once, so uploads are acknowledged while a step waits for
 * something else. Steps steer those answers through shared flags and find their results by
 * searching the recorded frames. open() must succeed before run(), which serves one run per
 * object, since its state is not reset.
 */
#include "tools/platform/acceptance/Runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#include "tools/common/Escape.h"
#include "tools/common/EventClock.h"
#include "tools/common/FieldWarnings.h"
#include "tools/common/FrameBuilder.h"
#include "tools/common/FrameVerdict.h"
#include "tools/platform/dialogue/Ack.h"
#include "tools/platform/dialogue/RequestCatalog.h"

namespace vantrel::platform::acceptance {

namespace {

// The order here is the order in which run() enters the steps; a name's index is reported as the
// count of steps done.
const std::vector<std::string> kSteps = {"connect", "intervals", "observe", "requests",   "refusals",
                                         "history", "resend",    "time",    "robustness", "reconnect"};

// Frames the run keeps; a station that floods gets the rest counted only.
constexpr std::size_t kMaxFrames = 20000;

// The lowest bit of Flag asks for an answer: 9 is binary 1001 and gives true, 8 gives false. More
// than three characters count as no request, which also keeps atoi within range.
bool has_answer_bit(const Frame& f) {
    const std::string* flag = f.field("Flag");
    return flag && !flag->empty() && flag->size() <= 3 && (std::atoi(flag->c_str()) & 1) != 0;
}

std::string time_text(double epoch) { return local_time_text(epoch); }

}  // namespace

const std::vector<std::string>& step_names() { return kSteps; }

Runner::Runner(const Profile& profile, RunnerSettings settings, platform::EventSink& sink)
    : _p(profile), _settings(std::move(settings)), _sink(sink) {}

// The station goes first, then the listener, if the outage has not already left it closed.
Runner::~Runner() {
    close_station();
    if (_listen_fd >= 0) ::close(_listen_fd);
}

bool Runner::open(std::string& error) {
    if (!bind_listener(_settings.port, error)) return false;
    _sink.emit({{"event", "listening"}, {"address", _settings.listen}, {"port", _port}});
    return true;
}

// Uses the port found at the first bind, not the configured one, so the station finds the platform
// where it was before.
bool Runner::listen_again(std::string& error) { return bind_listener(_port, error); }

// Replaces any listener still held. On failure `error` says why; on success `_port` holds the port
// really bound.
bool Runner::bind_listener(int port, std::string& error) {
    if (_listen_fd >= 0) ::close(_listen_fd);
    _listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listen_fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // The platform closes the link itself before the outage, which can leave the old connection in
    // TIME_WAIT on this port. Without SO_REUSEADDR the bind after the outage could then be
    // refused.
    const int on = 1;
    ::setsockopt(_listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, _settings.listen.c_str(), &addr.sin_addr) != 1) {
        error = "cannot listen on " + _settings.listen + ": not an IPv4 address";
        return false;
    }
    if (::bind(_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(_listen_fd, 4) != 0) {
        // The text is built before the close, which may change errno.
        error = "cannot listen on " + _settings.listen + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(_listen_fd);
        _listen_fd = -1;
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back for the event and for
    // listening again.
    socklen_t len = sizeof addr;
    ::getsockname(_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    return true;
}

// Seconds on the run's own clock, counted from the start of run(). Frame times and deadlines use
// it; wall() serves for times written into requests or compared with the station's.
double Runner::now() const { return std::chrono::duration<double>(Clock::now() - _start).count(); }

double Runner::wall() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sets the step that later frames and events carry, so it has to come before the step's first
// exchange.
void Runner::step(const std::string& name) {
    _step = name;
    for (std::size_t i = 0; i < kSteps.size(); ++i)
        if (kSteps[i] == name) _step_index = i;
    _run.notes.push_back(name);
    _sink.emit({{"event", "acceptance"},
                {"step", name},
                {"steps_done", _step_index},
                {"steps", kSteps.size()},
                {"profile", _p.name}});
}

bool Runner::accept_station() {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The station's socket is non-blocking, so a station that stops reading cannot hang write(). A
    // waiting connection is accepted even when one is already held, or the listener would stay
    // readable and pump() would spin on it.
    const int fd = ::accept4(_listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return false;
    if (_fd >= 0) {
        // One station at a time: a second connection is turned away.
        ::close(fd);
        return false;
    }
    _fd = fd;
    // A new link starts with an empty cutter, so no bytes of an earlier connection run into its
    // first frame.
    _cutter = platform::FrameCutter();
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    ++_station_id;
    _sink.emit({{"event", "connect"},
                {"station", _station_id},
                {"peer", std::string(address) + ":" + std::to_string(ntohs(peer.sin_port))},
                {"step", _step}});
    return true;
}

// Does nothing when no station is held, so it may be called repeatedly. Bytes still in the cutter
// are kept as frames that are not valid, so a message cut off by the close shows in the record.
void Runner::close_station() {
    if (_fd < 0) return;
    std::vector<platform::Piece> rest;
    _cutter.flush(rest);
    ::close(_fd);
    _fd = -1;
    for (auto& piece : rest) {
        Frame f;
        f.t = now();
        f.wall = wall();
        f.bytes = piece.bytes;
        f.valid = false;
        f.problem = "unfinished when the link closed";
        f.step = _step;
        if (_run.frames.size() < kMaxFrames) _run.frames.push_back(std::move(f));
    }
}

// Turns received bytes into recorded frames. One read may hold several frames or part of one; the
// cutter keeps the remainder for the next call.
void Runner::on_bytes(const char* data, std::size_t n) {
    std::vector<platform::Piece> pieces;
    _cutter.feed(data, n, pieces);
    for (auto& piece : pieces) {
        Frame f;
        f.t = now();
        f.wall = wall();
        f.step = _step;
        if (piece.kind == platform::Piece::Kind::Garbage) {
            _sink.emit(platform::piece_event(_station_id, piece));
            f.valid = false;
            f.problem = "garbage: " + piece.reason;
        } else {
            // The cutter's check, recorded once: the event and the run read it.
            f.record = platform::frame_record(piece);
            _sink.emit(platform::frame_event(_station_id, *f.record), f.record);
            f.valid = f.record->ok();
            f.problem = f.record->reason();
            // The run judges the frame as it came over the wire.
            if (f.valid) f.seg = f.record->wire_segment();
        }
        // Moved out last, because the event and the record above are made from the piece while it
        // is still whole.
        f.bytes = std::move(piece.bytes);
        // Past the cap a frame is still sent out as an event, but it is neither kept nor answered.
        if (_run.frames.size() >= kMaxFrames) continue;
        _run.frames.push_back(std::move(f));
        on_frame(_run.frames.back());
    }
}

// Answers as a platform does: 9014 to an upload, 9013 to a notification,
// except for uploads the resend step leaves unanswered.
void Runner::on_frame(Frame& f) {
    if (!f.valid || !has_answer_bit(f)) return;
    const std::string cn = f.text("CN");
    // The 9xxx codes are themselves answers; answering them could set both ends acknowledging each
    // other without end.
    if (cn.size() == 4 && cn[0] == '9') return;
    if (!platform::unaddressable(f.seg).empty()) return;
    const std::string qn = f.text("QN");
    // The flag takes one fresh 2011 upload and then clears itself. The first QN taken goes to the
    // item never answered, the second to the item answered after a resend. A resend of a QN
    // already held back does not use up the flag.
    if (cn == "2011" && _withhold_next && !_withheld.count(qn)) {
        _withhold_next = false;
        _withheld.insert(qn);
        if (_run.withheld_qn.empty()) _run.withheld_qn = qn;
        else _run.stopped_qn = qn;
    }
    // Resends carry the same QN, so they stay unanswered here too; run() acknowledges the second
    // QN itself.
    if (_withheld.count(qn)) return;
    if (cn == "1013") {
        send_segment(platform::reply_segment(f.seg, "9013"));
        // Ends the short wait in the connect step, so the time is set soon after the station asks
        // for it.
        _asked_time = true;
        return;
    }
    send_segment(platform::reply_segment(f.seg, "9014"));
}

// Sends raw bytes without recording them, so callers that bypass send_segment() add the frame to
// the run themselves. A failed send closes the station, so `_fd` may be -1 afterwards.
void Runner::write(const std::string& bytes, const std::string&) {
    if (_fd < 0) return;
    std::size_t done = 0;
    // Bounds the time spent on a peer that does not drain its socket; each poll below waits at
    // most 50 ms before the limit is looked at again.
    const double give_up = now() + 5;
    while (done < bytes.size() && now() < give_up) {
        const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{_fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else {
            close_station();
            return;
        }
    }
}

// Frames a segment, sends it and records it as the platform's. The recorded time is taken before
// the write, so a quick answer cannot seem to come before its request.
void Runner::send_segment(const std::string& segment) {
    if (_defer) {
        // A request is going out in pieces: an answer now would land inside it.
        _deferred.push_back(segment);
        return;
    }
    const std::string bytes = common::build_frame(segment);
    Frame f;
    f.t = now();
    f.wall = wall();
    f.from_station = false;
    f.bytes = bytes;
    f.seg = common::decode_segment(segment);
    f.step = _step;
    write(bytes);
    _sink.emit({{"event", "sent"},
                {"station", _station_id},
                {"length", bytes.size()},
                {"raw", common::escape_bytes(bytes)},
                {"writes", 1}});
    if (_run.frames.size() < kMaxFrames) _run.frames.push_back(std::move(f));
}

// Serves the sockets for up to `seconds`, or until the condition holds. It is tested before any
// reading, so one already met returns at once, and again at least about every 50 ms while the line
// is quiet.
void Runner::pump(double seconds, const std::function<bool()>& until) {
    const double end = now() + seconds;
    char buffer[4096];
    while (true) {
        if (until && until()) return;
        const double left = end - now();
        if (left <= 0) return;
        // A closed listener (fd -1) is left out by poll: the outage.
        pollfd fds[2] = {{_listen_fd, POLLIN, 0}, {_fd, POLLIN, 0}};
        const int count = _fd >= 0 ? 2 : 1;
        // Rounded up, so that a remainder of 0.4 ms polls for 1 ms and does not spin with a zero
        // timeout.
        const int ms = static_cast<int>(std::ceil(std::min(left, 0.05) * 1000));
        if (::poll(fds, count, ms) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            // Only the first connection after the deliberate close sets the reconnect time; later
            // ones leave it alone.
            if (accept_station() && _run.closed >= 0 && _run.reconnected < 0) _run.reconnected = now();
        }
        // `count` was fixed before the accept, so a station accepted in this round is first read
        // in the next, when its descriptor is in the array.
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                // Answering these bytes may itself close the station, so `_fd` is read afresh at
                // the top of the loop.
                on_bytes(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                _sink.emit({{"event", "disconnect"}, {"station", _station_id}, {"reason", "closed by the station"}});
                close_station();
            }
        }
    }
}

// Pumps in slices and reports progress between them. A wait of 600 s reports every 60 s, one of 20
// s every 4 s and one of 3 s every second. `expected_at` is on the run's clock; a negative value
// leaves the expected time out.
void Runner::wait(const std::string& what, double seconds, const std::function<bool()>& until, double expected_at) {
    const double end = now() + seconds;
    // A minute apart in service, a few times over a short wait.
    const double every = std::max(1.0, std::min(60.0, seconds / 5));
    bool told = false;
    while (!(until && until())) {
        const double left = end - now();
        if (left <= 0) break;
        common::Event e = {{"event", "acceptance_wait"},
                           {"step", _step},
                           {"waiting_for", what},
                           {"left_s", static_cast<long long>(std::ceil(left))}};
        if (expected_at >= 0) e["expected_s"] = static_cast<long long>(std::ceil(std::max(0.0, expected_at - now())));
        _sink.emit(e);
        told = true;
        pump(std::min(every, left), until);
    }
    // Closes the series with zero left, but only if a report went out; a condition met at the
    // start stays silent.
    if (told) _sink.emit({{"event", "acceptance_wait"}, {"step", _step}, {"waiting_for", what}, {"left_s", 0}});
}

// When the current hour period ends, on the run's clock. Periods are counted in local time, which
// matters for offsets that are not whole hours: at 00:30 UTC with an offset of 5:30 it is 06:00
// local, so a 3600 s period has 3600 s left, not 1800.
double Runner::next_hour_end() const {
    const double w = wall();
    const std::time_t t = static_cast<std::time_t>(std::floor(w));
    std::tm tm{};
    localtime_r(&t, &tm);
    const double local = w + static_cast<double>(tm.tm_gmtoff);
    const double period = _p.hour_period();
    return now() + (std::floor(local / period) + 1) * period - local;
}

// Builds a request's segment from its text and the profile's identity. A QN written in the line
// wins over a generated one. A line that cannot be parsed gives an empty segment and leaves `qn`
// as it was.
std::string Runner::request_text(const std::string& line, std::string& qn) {
    platform::Request request;
    std::string error;
    platform::StationIdentity identity{_p.st, _p.pw, _p.mn};
    if (!platform::parse_request(line, identity, std::chrono::system_clock::now(), request, error)) return {};
    qn = request.qn.empty() ? _qns.next(std::chrono::system_clock::now()) : request.qn;
    return platform::request_segment(request, qn);
}

// Tells whether the exchange with this QN is over, looking from the newest frame back. A 9012 or
// 9013 ends it, and so does a 9011 whose QnRtn is not 1. A 9011 with QnRtn 1 only accepts the
// request, so the wait goes on for the result.
bool Runner::answer_seen(const std::string& qn, bool) const {
    for (auto it = _run.frames.rbegin(); it != _run.frames.rend(); ++it) {
        const Frame& f = *it;
        if (!f.from_station || !f.valid || f.text("QN") != qn) continue;
        const std::string cn = f.text("CN");
        if (cn == "9012") return true;
        if (cn == "9013") return true;
        if (cn == "9011" && f.cp("QnRtn") && *f.cp("QnRtn") != "1") return true;
    }
    return false;
}

// Sends one request and waits for its closing answer, up to `wait` or, if that is not positive,
// the profile's answer time. The request stays in the record whether or not an answer comes. The
// reference returned leads into `_run.sent` and is good only until the next request is added.
const Sent& Runner::exchange(const std::string& purpose, const std::string& line, const std::string& data_cn,
                             double wait) {
    Sent s;
    s.purpose = purpose;
    s.line = line;
    s.data_cn = data_cn;
    const std::string segment = request_text(line, s.qn);
    const common::DecodedSegment seg = common::decode_segment(segment);
    if (const std::string* cn = common::find_item(seg.fields, "CN")) s.cn = *cn;
    s.t = now();
    _run.sent.push_back(s);
    if (!segment.empty()) send_segment(segment);
    const std::string qn = s.qn;
    pump(wait > 0 ? wait : _p.answer_s, [this, qn] { return answer_seen(qn, true); });
    return _run.sent.back();
}

// At 12.30 s it pumps for 0.71 s and returns at about 13.01, so the floor of the clock taken next
// is 13.
void Runner::wait_whole_second() {
    // A time setting has whole seconds: sent just after one, it is off by
    // no more than the link's delay.
    const double frac = wall() - std::floor(wall());
    pump(1.0 - frac + 0.01);
}

// Asks for a setting and returns the number the station reports, or -1 when no answer carries one.
// Only one to six digits are accepted, so the conversion cannot overflow. `expect` is stored with
// the request for the judging, not compared here.
int Runner::read_back(const std::string& purpose, const std::string& cn, const std::string& key,
                      const std::string& expect) {
    const Sent& s = exchange(purpose, cn, cn);
    _run.sent.back().expect = expect;
    for (const Frame* f : _run.answers(s.qn, cn))
        if (const std::string* v = f->cp(key))
            if (!v->empty() && v->size() <= 6 &&
                std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::atoi(v->c_str());
    return -1;
}

// Shows that uploads of kind `cn` run, stop on the notification and run again. It adds one Pause,
// whose `running` stays -1 if no upload was seen before the stop.
void Runner::pause(const std::string& stop, const std::string& cn) {
    Pause p;
    p.cn = cn;
    const double wait = std::max(_p.observe_s, _p.rtd_period() * 3);
    // Going first, so that their stop shows.
    double from = now();
    exchange("start", cn);
    pump(wait, [&] { return upload_after(from, cn); });
    if (upload_after(from, cn)) p.running = now();
    const Sent& s = exchange("notify", stop);
    // Copied, because the reference from exchange() does not outlive the next request.
    const std::string qn = s.qn;
    for (const Frame* f : _run.answers(qn, "9013")) p.stopped = f->t;
    // Without a 9013 the quiet period is counted from the end of the wait for it.
    if (p.stopped < 0) p.stopped = now();
    // Longer than the interval: an upload still going would come.
    pump(std::max(3 * _p.rtd_period(), 1.0));
    // Moved forward before the restart, so that uploads from before the stop do not satisfy the
    // wait below, which reads this variable by reference.
    from = now();
    p.restarted = from;
    exchange("start", cn);
    pump(wait, [&] { return upload_after(from, cn); });
    p.until = now();
    _run.pauses.push_back(p);
}

// Looks for an upload that is neither a resend of a QN known before the outage nor made during it.
bool Runner::new_upload_after(double t) const {
    // What the station kept from the outage may come later still: made
    // after `t` is what its QN (the station's clock) says.
    const double since = wall() - (now() - t) - _p.clock_s;
    for (auto it = _run.frames.rbegin(); it != _run.frames.rend() && it->t >= t; ++it) {
        double made = 0;
        if (it->from_station && it->valid && has_answer_bit(*it) && it->text("CN")[0] == '2' &&
            !_qns_before_outage.count(it->text("QN")) && common::parse_local_time(it->text("QN"), made) &&
            made >= since)
            return true;
    }
    return false;
}

// Frames are appended in order of time, so the search from the back can stop at the first one
// older than `t`. An empty `cn` accepts data of any 2xxx kind.
bool Runner::upload_after(double t, const std::string& cn) const {
    for (auto it = _run.frames.rbegin(); it != _run.frames.rend() && it->t >= t; ++it)
        if (it->from_station && it->valid && has_answer_bit(*it) && (cn.empty() || it->text("CN") == cn) &&
            it->text("CN")[0] == '2')
            return true;
    return false;
}

// Carries out the whole session and returns the record. If no station connects in time it returns
// early, with `connected` still false.
Run Runner::run() {
    _start = Clock::now();
    _wall_start = wall();
    step("connect");
    pump(_settings.wait_s, [this] { return _fd >= 0; });
    if (_fd < 0) {
        _run.notes.push_back("no station connected within " + std::to_string(_settings.wait_s) + " s");
        _run.ended = now();
        return _run;
    }
    _run.connected = true;
    // The station asks for the time when it starts; give it the platform's.
    pump(3, [this] { return _asked_time; });
    // The clock is set before anything else is asked, since QNs and record times come from the
    // station's clock and are later compared with the platform's.
    wait_whole_second();
    exchange("sync", "1012 SystemTime=" + time_text(std::floor(wall())));

    step("intervals");
    // Each interval set first to a value other than the station's, so that
    // a station ignoring the setting shows, then to the profiled one.
    const int rtd_now = read_back("current", "1061", "RtdInterval", "");
    const int min_now = read_back("current", "1063", "MinInterval", "");
    auto other = [](std::initializer_list<int> choices, int now_value, int profiled) {
        for (int v : choices)
            if (v != now_value && v != profiled) return v;
        return profiled;
    };
    // If the station now has 60 and the profile says 30, this picks 90. Two values at most are
    // ruled out, so one of the three choices is left, also when the current value could not be
    // read and is -1.
    const int rtd_other = other({60, 30, 90}, rtd_now, _p.rtd_interval);
    const int min_other = other({2, 3, 1}, min_now, _p.min_interval);
    exchange("interval", "1062 RtdInterval=" + std::to_string(rtd_other));
    exchange("interval", "1064 MinInterval=" + std::to_string(min_other));
    // Both changed values are read back before the profiled ones are restored; otherwise a station
    // that ignores settings but already has the profiled values would pass for one that obeys.
    read_back("readback", "1061", "RtdInterval", std::to_string(rtd_other));
    read_back("readback", "1063", "MinInterval", std::to_string(min_other));
    exchange("interval", "1062 RtdInterval=" + std::to_string(_p.rtd_interval));
    exchange("interval", "1064 MinInterval=" + std::to_string(_p.min_interval));
    read_back("readback", "1061", "RtdInterval", std::to_string(_p.rtd_interval));
    read_back("readback", "1063", "MinInterval", std::to_string(_p.min_interval));
    // The interval running when it was set still ends; watch from the
    // first upload after it.
    const double set = now();
    pump(std::max(_p.observe_s, _p.rtd_period() * 3), [&] { return upload_after(set, "2011"); });
    if (_p.uploads.count("2051")) {
        // So does the minute period running then: its record may take as
        // long as the longest MinInterval.
        wait("the minute period running when the interval was set to end", 30 * _p.minute_seconds + _p.minute_s + 1,
             [&] { return upload_after(set, "2051"); });
    }

    step("observe");
    // Reaching back 10 ms can take in the upload that has just ended the wait above.
    _run.observe_from = now() - 0.01;
    // Long enough for one whole period of the set minute interval.
    pump(std::max(_p.observe_s, _p.uploads.count("2051") ? _p.minute_period() + _p.minute_s + 1 : 0.0));
    _run.observe_to = now();

    step("requests");
    for (const ProfiledRequest& r : _p.requests) exchange("request", r.line, r.data_cn);
    // Stopping uploads comes after the observed stretch, which would otherwise have gaps in it.
    pause("2012", "2011");
    pause("2022", "2021");

    step("refusals");
    // Picks a password that is sure to differ from the profiled one, whichever that is.
    const std::string wrong_pw = _p.pw == "000000" ? "999999" : "000000";
    std::string wrong_mn = _p.mn;
    // Changes just the last character, so the number keeps its length and form. The profile's MN
    // must not be empty.
    wrong_mn.back() = wrong_mn.back() == '0' ? '1' : '0';
    exchange("pw", "1061 PW=" + wrong_pw);
    // Kept under their own purposes, so a refusal can be judged apart from the ordinary requests.
    exchange("mn", "1061 MN=" + wrong_mn);
    // Settings outside the standard's ranges, each to be refused as a whole.
    const std::string over = std::to_string(_p.over_time), count = std::to_string(_p.re_count);
    // Each 1000 request has one value out of range and the other as profiled, so a refusal can
    // only be due to that one value.
    for (const std::string& line :
         {std::string("1062 RtdInterval=10"), std::string("1062 RtdInterval=4000"), std::string("1064 MinInterval=7"),
          "1000 OverTime=0 ReCount=" + count, "1000 OverTime=100 ReCount=" + count,
          "1000 OverTime=" + over + " ReCount=0", "1000 OverTime=" + over + " ReCount=100"})
        exchange("range", line);
    // The profiled values must still be there: a refused setting must not have been applied in
    // spite of the refusal.
    read_back("range-readback", "1061", "RtdInterval", std::to_string(_p.rtd_interval));
    read_back("range-readback", "1063", "MinInterval", std::to_string(_p.min_interval));

    step("history");
    const std::string range = " BeginTime=" + time_text(wall() - 2 * 86400) + " EndTime=" + time_text(wall());
    // History answers may take several packets, so they get ten seconds more than a plain request.
    const double packets = _p.answer_s + 10;
    const Sent* hour = &exchange("history-hour", "2061" + range, "2061", packets);
    auto hour_records = [this](const Sent& s) { return _run.answers(s.qn, "2061"); };
    // history_wait() is compared with the run's clock, so time already spent in earlier steps
    // counts towards it.
    if (hour_records(*hour).empty() && now() < _p.history_wait()) {
        // The station's first hour has not ended: wait for it, then ask again.
        const double from = now();
        wait(
            "the station's first hour record", _p.history_wait() - now(), [&] { return upload_after(from, "2061"); },
            next_hour_end());
        pump(0.5);
        // The range is built anew, as the old EndTime lies before the record just waited for.
        // `hour` now leads to the second request, whose QN the answers must carry.
        hour = &exchange("history-hour",
                         "2061 BeginTime=" + time_text(wall() - 2 * 86400) + " EndTime=" + time_text(wall()), "2061",
                         packets);
    }
    const auto records = hour_records(*hour);
    if (!records.empty() && records.back()->cp("DataTime")) {
        // Copied before the next exchange, which appends frames and may move the one this text
        // belongs to.
        const std::string begin = *records.back()->cp("DataTime");
        // The minute range covers that one hour: with a period of 3600 s, a record of 10:00:00
        // asks up to 10:59:59, which leaves out the first minute of the next hour.
        double t0 = 0;
        if (common::parse_local_time(begin, t0))
            exchange("history-minute", "2051 BeginTime=" + begin + " EndTime=" + time_text(t0 + _p.hour_period() - 1),
                     "2051", packets);
    }
    exchange("history-day", "2031 BeginTime=" + time_text(wall() - 40 * 86400) + " EndTime=" + time_text(wall()),
             "2031", packets);
    {
        // A range inside the minutes the station uploaded: the records
        // before and after it must stay out of the answer.
        std::set<std::string> held;
        for (const Frame& f : _run.frames)
            // Only a real time goes into the request: the text is the station's.
            if (f.from_station && f.valid && has_answer_bit(f) && f.text("CN") == "2051" && f.cp("DataTime") &&
                f.cp("DataTime")->size() == 14 && common::is_real_time(*f.cp("DataTime")))
                held.insert(*f.cp("DataTime"));
        if (held.size() >= 5) {
            const std::vector<std::string> times(held.begin(), held.end());
            const std::size_t n = times.size();
            // With five times held this asks for the second to the fourth, so one known record
            // lies on either side of the range.
            exchange("history-range", "2051 BeginTime=" + times[n - 4] + " EndTime=" + times[n - 2], "2051", packets);
        } else {
            _run.notes.push_back("fewer than five minute records uploaded: no history range within them asked for");
        }
    }

    step("resend");
    // Sets the timeout and count the waits below are reckoned from.
    exchange("resend", "1000 OverTime=" + std::to_string(_p.over_time) + " ReCount=" + std::to_string(_p.re_count));
    _withhold_next = true;
    pump(std::max(_p.observe_s, _p.rtd_period() * 3), [this] { return !_run.withheld_qn.empty(); });
    if (!_run.withheld_qn.empty()) {
        // Stays past the last resend due, so that one too many would show: with OverTime 5 and
        // ReCount 3, the resends take about 15 s and the wait lasts 26 s.
        pump((_p.re_count + 2) * _p.over_time + 1.0);
        _run.withheld_until = now();
        _withhold_next = true;
        pump(std::max(_p.observe_s, _p.rtd_period() * 3), [this] { return !_run.stopped_qn.empty(); });
        if (!_run.stopped_qn.empty()) {
            const std::string qn = _run.stopped_qn;
            // Waits for the second copy of the upload, that is, its first resend.
            pump(_p.over_time + 1.5, [this, qn] { return _run.answers(qn).size() >= 2; });
            const auto sends = _run.answers(qn);
            if (!sends.empty()) {
                // Sent from here because on_frame() passes over every QN held back. The two
                // further timeouts after it give an unwanted resend time to appear.
                send_segment(platform::reply_segment(sends.front()->seg, "9014"));
                _run.stop_acked = now();
                pump(2.0 * _p.over_time + 1.0);
                _run.stop_until = now();
            }
        }
    }
    // If no upload came, the flag would still be set and would swallow one in a later step.
    _withhold_next = false;

    step("time");
    wait_whole_second();
    _run.set_to = std::floor(wall()) + _p.time_offset_s;
    // Taken before the exchange, so the stretch judged includes the answer to the setting.
    _run.time_set = now();
    exchange("time", "1012 SystemTime=" + time_text(_run.set_to));
    pump(std::max(3.0, 3 * _p.rtd_period()));
    // The stretch ends before the right time is restored, so uploads dated by the true clock do
    // not fall into it.
    _run.time_until = now();
    wait_whole_second();
    exchange("sync", "1012 SystemTime=" + time_text(std::floor(wall())));

    step("robustness");
    {
        // A request written a few bytes at a time.
        Sent s;
        s.purpose = "split";
        s.line = "1061";
        s.cn = "1061";
        const std::string frame = common::build_frame(request_text("1061", s.qn));
        s.t = now();
        _run.sent.push_back(s);
        // Uploads may arrive between the pieces; their answers are queued until the request is
        // complete.
        _defer = true;
        for (std::size_t i = 0; i < frame.size(); i += 7) {
            write(frame.substr(i, 7));
            pump(0.02);
        }
        _defer = false;
        Frame f;
        f.t = now();
        f.wall = wall();
        f.from_station = false;
        f.bytes = frame;
        f.step = _step;
        // segment() cuts from `bytes`, so these have to be set first.
        f.seg = common::decode_segment(f.segment());
        _run.frames.push_back(f);
        std::vector<std::string> deferred;
        // Taken out of the queue and sent after `_defer` is cleared, or send_segment() would only
        // queue them again.
        deferred.swap(_deferred);
        for (const std::string& segment : deferred) send_segment(segment);
        const std::string qn = s.qn;
        pump(_p.answer_s, [this, qn] { return answer_seen(qn, true); });
    }
    for (const char* purpose : {"garbage", "badcrc"}) {
        Sent s;
        s.purpose = purpose;
        s.line = "1061";
        s.cn = "1061";
        std::string frame = common::build_frame(request_text("1061", s.qn));
        Frame f;
        f.from_station = false;
        // Decoded while the frame is still intact: the garbage put in front would shift the
        // six-byte offset.
        f.seg = common::decode_segment(frame.substr(6, frame.size() - 12));
        if (std::string(purpose) == "garbage") {
            // The garbage ends in a false start, "##" without four digits of length, right before
            // the real frame. The station has to pass over it and still answer the request.
            frame = std::string("\x01\x02garbage##12\r\n", 15) + frame;
        } else {
            // The CRC's first digit changed: no longer the segment's.
            char& c = frame[frame.size() - 6];
            c = c == '0' ? '1' : '0';
        }
        s.t = now();
        _run.sent.push_back(s);
        write(frame);
        f.t = now();
        f.wall = wall();
        f.bytes = frame;
        f.step = _step;
        _run.frames.push_back(f);
        const std::string qn = s.qn;
        // An answer to the damaged frame is not wanted, so at most two seconds are spent looking
        // for one.
        pump(std::string(purpose) == "badcrc" ? std::min(_p.answer_s, 2.0) : _p.answer_s,
             [this, qn] { return answer_seen(qn, true); });
    }

    step("reconnect");
    // Gathered before the link closes, so that uploads seen until now can be told from new ones
    // after the reconnect.
    for (const Frame& f : _run.frames)
        if (f.from_station && f.valid) _qns_before_outage.insert(f.text("QN"));
    close_station();
    // Not listening either, so that the station finds the link down
    // (refused) for the whole outage, as when the platform is gone.
    ::close(_listen_fd);
    // Besides keeping the listener out of poll, this stops bind_listener() from closing the same
    // descriptor number a second time.
    _listen_fd = -1;
    _run.closed = now();
    // With neither socket open, pump() only lets the time pass.
    pump(_p.outage());
    std::string error;
    if (!listen_again(error)) {
        _run.notes.push_back("could not listen again after the outage: " + error);
    } else {
        _run.reopened = now();
        pump(_p.reconnect_s, [this] { return _fd >= 0; });
    }
    if (_fd >= 0) {
        if (_run.reconnected < 0) _run.reconnected = now();
        const double back = _run.reconnected;
        // Resends of uploads the outage left unanswered may come first.
        _run.reconnected_wall = wall() - (now() - back);
        // Resends, and what the station kept from the outage, come first;
        // wait for an upload made since.
        pump(_p.reconnect_s, [&] { return new_upload_after(back); });
    }
    _run.ended = now();
    // Closed before the record is returned, so an unfinished message at the very end is still in
    // it.
    close_station();
    return _run;
}

}  // namespace vantrel::platform::acceptance
