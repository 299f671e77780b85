#include "tools/platform/dialogue/Dialogue.h"

#include <algorithm>
#include <cstdlib>

#include "tools/common/NumberText.h"
#include "tools/platform/dialogue/Ack.h"
#include "tools/platform/dialogue/ReturnCodes.h"

namespace vantrel::platform {

using common::DecodedSegment;
using common::Event;
using common::find_item;
using common::Items;
using common::items_object;

namespace {

constexpr long kAnswerBit = 1;              // Flag bit A: the sender wants an answer
constexpr long kPacketBit = 2;              // Flag bit D: the message comes in packets
constexpr std::size_t kMaxDataShown = 100;  // data frames' CP kept for one exchange's report

std::string field(const DecodedSegment& d, const char* key) {
    const std::string* v = find_item(d.fields, key);
    return v ? *v : std::string();
}

int code_of(const DecodedSegment& d, const char* key) {
    const auto n = common::short_integer(find_item(d.cp, key));
    return n ? static_cast<int>(*n) : -1;
}

Event numbers(const std::vector<int>& values) {
    Event a = Event::array();
    for (int v : values) a.push_back(v);
    return a;
}

bool is_response(const std::string& cn) { return cn == "9011" || cn == "9012" || cn == "9013" || cn == "9014"; }
// Data uploads: the 2xxx and 3xxx commands.
bool is_upload(const std::string& cn) { return cn.size() == 4 && (cn[0] == '2' || cn[0] == '3'); }

}  // namespace

Dialogue::Dialogue(int station, DialogueSettings settings, Clock::time_point now, WallClock wall)
    : _station(station),
      _settings(std::move(settings)),
      _wall(std::move(wall)),
      _created(now),
      _next_start(now + _settings.gap) {}

Event Dialogue::error(const std::string& message) const {
    return Event{{"event", "error"}, {"station", _station}, {"message", message}};
}

void Dialogue::request(const std::string& line, Clock::time_point, Output& out) {
    Request checked;
    std::string problem;
    if (!parse_request(line, _settings.identity, _wall(), checked, problem)) {
        out.events.push_back(error("request \"" + line + "\": " + problem));
        return;
    }
    if (_queue.size() >= kMaxQueued) {
        out.events.push_back(error("more than 1000 requests waiting for station " + std::to_string(_station)));
        return;
    }
    // Sent as asked (a test may want the refusal), but said.
    for (const std::string& note : range_notes(checked))
        out.events.push_back(Event{{"event", "warning"},
                                   {"station", _station},
                                   {"message", "request \"" + line + "\": " + note +
                                                   " (outside the standard's range: a station answers ExeRtn=3)"}});
    _queue.push_back(line);
}

void Dialogue::learn(const DecodedSegment& d) {
    const std::string cn = field(d, "CN");
    // Replies of our own kind carry what we sent; only the station's own
    // frames tell who it is.
    if (is_response(cn)) return;
    const std::string pw = field(d, "PW");
    const std::string mn = field(d, "MN");
    const std::string st = field(d, "ST");
    if (!_settings.pw_fixed && !pw.empty()) _settings.identity.pw = pw;
    if (!_settings.mn_fixed && !mn.empty()) _settings.identity.mn = mn;
    if (!st.empty() && st != "91") _settings.identity.st = st;
}

bool Dialogue::packet_of_active(const DecodedSegment& d) const {
    // History packets may each carry a QN of their own (asking for a 9014)
    // rather than the request's: they belong to the exchange that asked for
    // their CN, between its 9011 and its 9012. The station's clock may give
    // one of them the very QN the request has, so a packet under the
    // request's QN is taken here too (it is the exchange's either way).
    if (!_active || _active->qn_rtn != 1) return false;
    const long flag = flag_value(d);
    return flag >= 0 && (flag & kPacketBit) != 0 && field(d, "CN") == _active->request.cn &&
           find_item(d.fields, "PNUM") != nullptr;
}

void Dialogue::on_frame(const DecodedSegment& d, Clock::time_point now, Output& out) {
    learn(d);
    if (_settings.answer) answer(d, out);
    std::vector<Message> evicted;
    const bool history_packet = packet_of_active(d);
    if (history_packet) {
        if (_reassembly.add(d, now, evicted, &_active->qn)) count_data(d, now);
    } else {
        _reassembly.add(d, now, evicted);
    }
    report_messages(evicted, out);
    if (!history_packet) track(d, now, out);
}

void Dialogue::count_data(const DecodedSegment& d, Clock::time_point now) {
    ++_active->data_frames;
    if (_active->data.size() < kMaxDataShown) _active->data.push_back(items_object(d.cp));
    _active->deadline = now + _settings.timeout;
}

void Dialogue::answer(const DecodedSegment& d, Output& out) {
    const long flag = flag_value(d);
    if (flag < 0 || (flag & kAnswerBit) == 0) return;
    const std::string cn = field(d, "CN");
    if (is_response(cn)) return;
    const std::string reason = unaddressable(d);
    if (!reason.empty()) {
        out.events.push_back(Event{{"event", "warning"}, {"station", _station}, {"message", reason}});
        return;
    }
    if (cn == "1013") {
        // A notification: answered with 9013; then the time is set by a
        // request of ours. Asking again before that is sent adds nothing.
        out.segments.push_back(reply_segment(d, "9013"));
        if (_queue.size() < kMaxQueued && (_queue.empty() || _queue.front() != "set-time"))
            _queue.push_front("set-time");
        return;
    }
    if (is_upload(cn)) {
        if (_acks_dropped < _settings.drop_acks) {
            ++_acks_dropped;
            out.events.push_back(
                Event{{"event", "ack-dropped"}, {"station", _station}, {"qn", field(d, "QN")}, {"cn", cn}});
            return;
        }
        out.after_store.push_back(out.segments.size());
        out.segments.push_back(reply_segment(d, "9014"));
        return;
    }
    out.segments.push_back(reply_segment(d, "9013"));
}

void Dialogue::track(const DecodedSegment& d, Clock::time_point now, Output& out) {
    if (!_active || field(d, "QN") != _active->qn) return;
    const std::string cn = field(d, "CN");
    if (cn == "9011") {
        _active->qn_rtn = code_of(d, "QnRtn");
        if (_active->qn_rtn != 1) {
            end("refused", now, out);
            return;
        }
        _active->deadline = now + _settings.timeout;
    } else if (cn == "9012") {
        end("answered", now, out, code_of(d, "ExeRtn"));
    } else if (cn == "9013" && _active->notification) {
        // The whole answer to a notification.
        end("answered", now, out);
    } else if (!is_response(cn) && (flag_value(d) & kAnswerBit) == 0) {
        // Data sent for a request asks for no reply; a frame that does is an
        // upload of the station's own whose QN, made by another clock, only
        // happens to be the same.
        count_data(d, now);
    }
}

void Dialogue::tick(Clock::time_point now, Output& out) {
    std::vector<Message> idle;
    _reassembly.expire(now, _settings.timeout, idle);
    report_messages(idle, out);
    if (_active && now >= _active->deadline) {
        if (_active->qn_rtn < 0 && _active->attempts <= _settings.retries) send_attempt(now, out);
        else end("timed-out", now, out, -1, _active->qn_rtn >= 0 ? "9012" : (_active->notification ? "9013" : "9011"));
    }
    if (_active || _queue.empty() || now < _next_start) return;
    // Wait a time-out for the station to show who it is, unless told.
    if (_settings.identity.mn.empty() && !_settings.mn_fixed && now < _created + _settings.timeout) return;
    start_next(now, out);
}

void Dialogue::start_next(Clock::time_point now, Output& out) {
    while (!_queue.empty() && !_active) {
        const std::string line = _queue.front();
        _queue.pop_front();
        Request r;
        std::string problem;
        const auto wall = _wall();
        if (!parse_request(line, _settings.identity, wall, r, problem)) {
            out.events.push_back(error("request \"" + line + "\": " + problem));
            continue;
        }
        Exchange x;
        x.request = r;
        x.qn = r.qn.empty() ? _qns.next(wall) : r.qn;
        x.segment = request_segment(r, x.qn);
        x.first_sent = now;
        const RequestKind* kind = request_kind(r.cn);
        x.notification = kind != nullptr && std::string(kind->command_type) == "notification";
        _active = std::move(x);
        send_attempt(now, out);
    }
}

void Dialogue::send_attempt(Clock::time_point now, Output& out) {
    Exchange& x = *_active;
    ++x.attempts;
    x.deadline = now + _settings.timeout;
    out.segments.push_back(x.segment);
    out.events.push_back(Event{{"event", "request"},
                               {"station", _station},
                               {"qn", x.qn},
                               {"cn", x.request.cn},
                               {"request", x.request.name},
                               {"attempt", x.attempts},
                               {"segment", x.segment}});
}

void Dialogue::end(const char* outcome, Clock::time_point now, Output& out, int exe_rtn, const char* step) {
    Exchange& x = *_active;
    std::vector<Message> done;
    _reassembly.finish(x.qn, done);
    report_messages(done, out);
    Event e{{"event", "exchange"},
            {"station", _station},
            {"qn", x.qn},
            {"cn", x.request.cn},
            {"request", x.request.name},
            {"outcome", outcome},
            {"attempts", x.attempts},
            {"latency_ms", std::chrono::duration_cast<std::chrono::milliseconds>(now - x.first_sent).count()}};
    if (x.qn_rtn >= 0) {
        e["qn_rtn"] = x.qn_rtn;
        e["qn_rtn_meaning"] = qn_rtn_meaning(x.qn_rtn);
    }
    if (exe_rtn >= 0) {
        e["exe_rtn"] = exe_rtn;
        e["exe_rtn_meaning"] = exe_rtn_meaning(exe_rtn);
    }
    if (step) e["step"] = step;
    e["data_frames"] = x.data_frames;
    e["data"] = x.data;
    out.events.push_back(std::move(e));
    _active.reset();
    _next_start = now + _settings.gap;
}

void Dialogue::report_messages(std::vector<Message>& done, Output& out) {
    for (Message& m : done) {
        Event packets = Event::array();
        for (const Items& p : m.packets)
            if (packets.size() < kMaxDataShown) packets.push_back(items_object(p));
        out.events.push_back(Event{{"event", "message"},
                                   {"station", _station},
                                   {"qn", m.qn},
                                   {"cn", m.cn},
                                   {"pnum", m.pnum},
                                   {"received", m.packets.size()},
                                   {"complete", m.complete()},
                                   {"missing", numbers(m.missing)},
                                   {"duplicates", numbers(m.duplicates)},
                                   {"out_of_range", numbers(m.out_of_range)},
                                   {"duplicate_count", m.duplicate_count},
                                   {"out_of_range_count", m.out_of_range_count},
                                   {"packets", packets}});
    }
    done.clear();
}

Dialogue::Clock::time_point Dialogue::next_wake() const {
    Clock::time_point wake = Clock::time_point::max();
    if (_active) wake = _active->deadline;
    else if (!_queue.empty())
        // Without a known MN the next request waits for the station's first
        // frame, which ticks on its own, or for the time-out.
        wake = _settings.identity.mn.empty() && !_settings.mn_fixed
                   ? std::max(_next_start, _created + _settings.timeout)
                   : _next_start;
    const auto idle = _reassembly.oldest_activity();
    if (idle != Clock::time_point::max()) wake = std::min(wake, idle + _settings.timeout);
    return wake;
}

}  // namespace vantrel::platform
