/*
 * Serves one connected station through asio callbacks. Bytes read are cut into frames and garbage,
 * each frame is reported, and a valid one goes to the dialogue, whose output joins a queue written
 * one piece at a time. The read chain, the write chain, a periodic tick and the dialogue's timer
 * share the members without a lock, so they all run on the socket's executor. Pending callbacks
 * hold a shared pointer to the station, and close() ends them by setting _closed and cancelling
 * what is waiting.
 */
#include "tools/platform/net/Station.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tools/common/Escape.h"
#include "tools/platform/dialogue/Ack.h"

namespace vantrel::platform {

using common::Event;

namespace {

// A station that does not read cannot make the simulator grow without end.
constexpr std::size_t kMaxJobs = 10000;
// 16 MiB for one station. A flooded job counts its bytes once, because all its copies are sent
// from the same string.
constexpr std::size_t kMaxQueuedBytes = 16u << 20;
// Time limits are checked on this beat, so a limit can be noticed up to about a quarter second
// late.
constexpr auto kTick = std::chrono::milliseconds(250);

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// A limit of zero or less is switched off; otherwise reaching it exactly counts as passed.
bool passed(std::chrono::steady_clock::duration elapsed, double seconds) {
    return seconds > 0 && std::chrono::duration<double>(elapsed).count() >= seconds;
}

}  // namespace

// Nothing is started here, because shared_from_this() needs a shared_ptr that already owns the
// station; start() does that. The timers take their executor from the member _socket, which is
// declared before them and so is ready. Options and sink are kept by reference and must outlive
// the station.
Station::Station(int id, asio::ip::tcp::socket socket, const Options& options, EventSink& sink, ClosedHandler closed)
    : _id(id),
      _socket(std::move(socket)),
      _pause(_socket.get_executor()),
      _tick(_socket.get_executor()),
      _options(options),
      _sink(sink),
      _closed_handler(std::move(closed)),
      _garbage(common::unescape_bytes(options.garbage)),
      _budget(options.max_events),
      _last_byte(Clock::now()),
      _dialogue(id, dialogue_settings(options), Dialogue::Clock::now()),
      _dialogue_timer(_socket.get_executor()) {
    asio::error_code ignored;
    // Pieces of a split frame must leave as separate segments.
    _socket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

DialogueSettings dialogue_settings(const Options& options) {
    DialogueSettings s;
    // Seconds to whole milliseconds, the rest cut off: 2.5 gives 2500.
    s.timeout = std::chrono::milliseconds(static_cast<long long>(options.timeout * 1000.0));
    s.retries = options.retries;
    s.gap = std::chrono::milliseconds(options.request_gap_ms);
    s.answer = options.ack;
    s.drop_acks = options.drop_acks;
    // A value given in the options is marked as fixed and replaces the default identity; an empty
    // one leaves the default alone.
    s.pw_fixed = !options.pw.empty();
    s.mn_fixed = !options.mn.empty();
    if (s.pw_fixed) s.identity.pw = options.pw;
    if (s.mn_fixed) s.identity.mn = options.mn;
    return s;
}

void Station::start(const std::vector<std::string>& frames, const std::vector<std::string>& requests) {
    for (const auto& frame : frames) send(frame);
    for (const auto& line : requests) request(line);
    arm_tick();
    read_more();
}

void Station::request(const std::string& line) {
    if (_closed) return;
    Dialogue::Output out;
    _dialogue.request(line, Dialogue::Clock::now(), out);
    run_dialogue(out);
}

// Sends what the dialogue wants sent, reports its events, lets it act on
// time-outs, and wakes it again when it next has something to do.
void Station::run_dialogue(Dialogue::Output& out) {
    // The tick adds to the same output the caller has just filled, so a request or a frame and any
    // time-out due by now are handled in one pass.
    _dialogue.tick(Dialogue::Clock::now(), out);
    for (const Event& e : out.events) report(e);
    // Walked by index because after_store names the held segments by their position.
    for (std::size_t i = 0; i < out.segments.size(); ++i) {
        const std::string frame = build_faulty_frame(out.segments[i], _options.faults);
        const bool held = std::find(out.after_store.begin(), out.after_store.end(), i) != out.after_store.end();
        if (held && _store_gate) send_when_stored(frame);
        else send(frame);
    }
    arm_dialogue();
}

// The store tells from its writer thread; the reply goes out on ours.
void Station::send_when_stored(const std::string& frame) {
    // Keeps the station alive until the store has answered. A held reply joins the send queue only
    // then, so a frame sent later without the gate can leave before it.
    auto self = shared_from_this();
    // The reply carries the upload's QN: the event names the upload by it.
    const std::size_t at = frame.find("QN=");
    // "QN=123;ST=1" gives "123"; without a closing semicolon substr stops at the end of the frame.
    const std::string qn = at == std::string::npos ? std::string() : frame.substr(at + 3, frame.find(';', at) - at - 3);
    _store_gate([self, frame, qn](bool stored) {
        asio::post(self->_socket.get_executor(), [self, frame, qn, stored] {
            // The station may have closed while the store was still at work.
            if (self->_closed) return;
            if (stored) self->send(frame);
            else
                self->report(
                    {{"event", "ack-withheld"}, {"station", self->_id}, {"qn", qn}, {"reason", "upload not stored"}});
        });
    });
}

void Station::arm_dialogue() {
    if (_closed) return;
    const auto wake = _dialogue.next_wake();
    // The timer already waits for this moment, or there is nothing to wait for and none is set.
    if (wake == _dialogue_wake) return;
    _dialogue_wake = wake;
    _dialogue_timer.cancel();
    if (wake == Dialogue::Clock::time_point::max()) return;
    _dialogue_timer.expires_at(wake);
    _dialogue_timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (ec || self->_closed) return;
        // Forgets the wake that has just fired; otherwise arm_dialogue() would take an equal next
        // wake for one still armed and never set the timer.
        self->_dialogue_wake = Dialogue::Clock::time_point::max();
        Dialogue::Output out;
        self->run_dialogue(out);
    });
}

void Station::report(const Event& event, const common::FrameRecordPtr& frame) {
    const auto now = Clock::now();
    // Counts that have come due go out ahead of the event that follows them.
    report_folded(now, false);
    if (_budget.admit(event["event"].get<std::string>(), now)) _sink.emit(event, frame);
    else _sink.observe(event, frame);
}

// A frame the cap keeps off the screen goes to the observers without its
// JSON, which they do not read (they read the record): at thousands of
// frames a second, building it was most of the work.
void Station::report_frame(const common::FrameRecordPtr& frame) {
    const auto now = Clock::now();
    report_folded(now, false);
    if (_budget.admit("frame", now)) _sink.emit(frame_event(_id, *frame), frame);
    else _sink.observe({{"event", "frame"}, {"station", _id}}, frame);
}

void Station::report_folded(Clock::time_point now, bool all) {
    const EventBudget::Folded folded = _budget.take_folded(now, all);
    if (folded.count == 0) return;
    Event kinds = Event::object();
    for (const auto& entry : folded.by_kind) kinds[entry.first] = entry.second;
    // Goes straight to the sink: report() calls this method first, and the summary must not use up
    // the budget it describes.
    _sink.emit({{"event", "folded"}, {"station", _id}, {"count", folded.count}, {"events", kinds}});
}

void Station::report_garbage() {
    if (!_garbage_run.empty()) report(_garbage_run.take(_id));
}

void Station::arm_tick() {
    _tick.expires_after(kTick);
    _tick.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        // The _closed check covers a callback that was already queued when close() cancelled the
        // timer.
        if (!ec && !self->_closed) self->on_tick();
    });
}

void Station::on_tick() {
    const auto now = Clock::now();
    if (_garbage_run.due(now)) report_garbage();
    report_folded(now, false);
    if (passed(now - _last_byte, _options.idle_timeout)) {
        close("idle: nothing received for " + seconds_text(_options.idle_timeout));
        // Returns without arming the tick again, since close() has just cancelled it.
        return;
    }
    if (_unfinished && passed(now - _unfinished_since, _options.frame_timeout)) {
        close("no complete frame within " + seconds_text(_options.frame_timeout));
        return;
    }
    arm_tick();
}

void Station::send(const std::string& frame) {
    if (_closed) return;
    // The garbage goes before every frame, so with garbage set even an empty frame sends
    // something.
    const std::size_t size = _garbage.size() + frame.size();
    if (size == 0) return;
    const std::size_t copies = static_cast<std::size_t>(std::max(1, _options.flood));
    if (_jobs.size() >= kMaxJobs || _queued_bytes + size > kMaxQueuedBytes) {
        report({{"event", "error"},
                {"station", _id},
                {"message", "send queue of station " + std::to_string(_id) + " is full, frame dropped"}});
        return;
    }
    _jobs.push_back(Job{_garbage + frame, static_cast<int>(copies)});
    _queued_bytes += size;
    // Only an idle queue needs a start; otherwise on_written() or the pause timer carries on to
    // the new job.
    if (!_busy) write_next();
}

void Station::write_next() {
    if (_closed || _jobs.empty()) {
        _busy = false;
        return;
    }
    _busy = true;
    const Job& job = _jobs.front();
    // A pause takes two passes: the first sets _paused and arms the timer, the second finds it set
    // and writes. With delay_ms 100, chunk 10 and chunk_delay_ms 20, a job of 25 bytes waits 100,
    // sends 10, waits 20, sends 10, waits 20 and sends 5. _busy stays true throughout, so send()
    // cannot start a second write.
    const int delay = _offset == 0 ? _options.delay_ms : _options.chunk_delay_ms;
    if (delay > 0 && !_paused) {
        _paused = true;
        _pause.expires_after(std::chrono::milliseconds(delay));
        _pause.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec && !self->_closed) self->write_next();
        });
        return;
    }
    _paused = false;
    const std::size_t left = job.bytes.size() - _offset;
    const std::size_t size = _options.chunk > 0 ? std::min<std::size_t>(left, _options.chunk) : left;
    // asio does not copy the buffer, and close() clears _jobs while a write may be in flight, so
    // the bytes are kept in a member of their own.
    _piece.assign(job.bytes, _offset, size);
    asio::async_write(
        _socket, asio::buffer(_piece),
        [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->on_written(ec, n); });
}

void Station::on_written(const asio::error_code& ec, std::size_t n) {
    if (_closed) return;
    if (ec) {
        close("write failed: " + ec.message());
        return;
    }
    // async_write completes without an error only when the whole piece is out, so n is the piece's
    // size.
    _offset += n;
    ++_writes;
    Job& job = _jobs.front();
    if (_offset >= job.bytes.size()) {
        // One event for each copy: a flood of 3 reports the job three times, and 25 bytes in
        // chunks of 10 show 3 writes.
        report({{"event", "sent"},
                {"station", _id},
                {"length", job.bytes.size()},
                {"raw", common::escape_bytes(job.bytes)},
                {"writes", _writes}});
        _offset = 0;
        _writes = 0;
        if (--job.copies_left <= 0) {
            // The size is taken off before pop_front() destroys the job that the reference names.
            _queued_bytes -= job.bytes.size();
            _jobs.pop_front();
        }
    }
    write_next();
}

void Station::read_more() {
    _socket.async_read_some(
        asio::buffer(_read_buffer),
        [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->on_read(ec, n); });
}

void Station::on_read(const asio::error_code& ec, std::size_t n) {
    // close() aborts the pending read; its callback ends here and gives no second reason.
    if (_closed) return;
    if (ec) {
        close(ec == asio::error::eof ? "closed by station" : "read failed: " + ec.message());
        return;
    }
    const auto now = Clock::now();
    // Any byte restarts the idle limit, garbage included; only the frame limit asks for a whole
    // frame.
    _last_byte = now;
    std::vector<Piece> pieces;
    _cutter.feed(_read_buffer.data(), n, pieces);
    bool framed = false;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::Garbage) {
            _garbage_run.add(piece, now);
            continue;
        }
        framed = true;
        // Garbage that came before this frame is reported before it, which keeps the events in the
        // order of the bytes.
        report_garbage();
        // Recorded once, with the cutter's check: the event, the observers
        // and the dialogue all read this record.
        const common::FrameRecordPtr frame = frame_record(piece);
        report_frame(frame);
        if (frame->ok()) answer(*frame);
        if (_closed) return;
    }
    if (_garbage_run.due(now)) report_garbage();
    // The frame time limit runs from the first byte after the last frame;
    // a stray line end that came with a frame does not start it, a frame
    // begun after it does.
    if (framed) {
        _unfinished = _cutter.pending() > 0;
        _unfinished_since = now;
    } else if (!_unfinished) {
        // Later reads without a frame leave the start alone: bytes at 0, 4 and 8 seconds still run
        // into a limit of 10 seconds at 10, not at 18.
        _unfinished = true;
        _unfinished_since = now;
    }
    read_more();
}

void Station::answer(const common::FrameRecord& frame) {
    Dialogue::Output out;
    _dialogue.on_frame(frame, Dialogue::Clock::now(), out);
    run_dialogue(out);
}

void Station::close(const std::string& reason) {
    if (_closed) return;
    // Set first, so that a nested call of close() returns at once and nothing new is queued from
    // here on.
    _closed = true;
    // What the station sent and no event showed yet comes before its end.
    std::vector<Piece> rest;
    _cutter.flush(rest);
    for (const Piece& piece : rest) _garbage_run.add(piece, Clock::now());
    report_garbage();
    // After the garbage, because the cap may fold that event too and its count must still come out
    // before the disconnect.
    report_folded(Clock::now(), true);
    asio::error_code ignored;
    _pause.cancel();
    _dialogue_timer.cancel();
    _tick.cancel();
    _socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    _socket.close(ignored);
    _jobs.clear();
    _sink.emit({{"event", "disconnect"}, {"station", _id}, {"reason", reason}});
    if (_closed_handler) _closed_handler(_id);
}

}  // namespace vantrel::platform
