/*
 * Drives a Dialogue on a simulated clock and checks the events it reports and the segments it
 * sends. A test queues request lines, then hands over station frames and ticks at chosen offsets
 * from one start time, so nothing sleeps and each deadline can be hit to the millisecond. Rig
 * gathers the output of all calls in two growing lists, which the tests search by event kind. Many
 * tests are tables that build a fresh Rig for each row, so no state passes from one row to the
 * next. Times within a test must not run backwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/FrameBuilder.h"
#include "tools/platform/dialogue/Dialogue.h"

namespace {

using vantrel::common::Event;
using vantrel::platform::Dialogue;
using vantrel::platform::DialogueSettings;
using Clock = Dialogue::Clock;
using std::chrono::milliseconds;

// The wall clock stands still for the whole test. A set-time request can therefore be compared
// with exactly this time, and two requests in one test cannot get different QNs from the clock
// alone.
const auto kWall = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));

// A dialogue with one station whose MN is given, driven at chosen times.
struct Rig {
    // Requests take their times from the steady t0, while the wall clock is a separate function
    // that returns kWall whatever the tick.
    explicit Rig(DialogueSettings s = settings()) : t0(Clock::now()), d(1, s, t0, [] { return kWall; }) {}

    // One sending and two resends with 1000 ms each give up at 3000 ms. With no gap and a fixed
    // MN, a queued request goes out at the first tick; tests that need a wait change these values
    // before building the Rig.
    static DialogueSettings settings() {
        DialogueSettings s;
        s.timeout = milliseconds(1000);
        s.retries = 2;
        s.gap = milliseconds(0);
        s.answer = true;
        s.identity.mn = "MN01";
        s.mn_fixed = true;
        return s;
    }
    // Hands the line over at t0 even if later ticks have gone by. Warnings and errors about the
    // line are read straight after this call, but a test must call at() to see the request sent.
    void request(const std::string& line) {
        collect([&](Dialogue::Output& o) { d.request(line, t0, o); });
    }
    void at(int ms) {
        collect([&](Dialogue::Output& o) { d.tick(t0 + milliseconds(ms), o); });
    }
    // A station frame; "$QN" stands for the QN of the last request sent.
    void frame(int ms, std::string segment) {
        // The QN is looked up before the frame is handed over, so it belongs to the request the
        // station would be answering. Only the first "$QN" is replaced, and it becomes empty if no
        // request has been sent yet.
        const std::size_t mark = segment.find("$QN");
        if (mark != std::string::npos) segment.replace(mark, 3, last_qn());
        collect([&](Dialogue::Output& o) {
            d.on_frame(vantrel::common::decode_segment(segment), t0 + milliseconds(ms), o);
        });
        // The tick at the same moment lets a request that the frame made possible go out within
        // this call. The time calibration row and the learned MN test rely on it, as they do not
        // call at() afterwards.
        at(ms);
    }
    // Searches from the newest event back. Resends are reported as "request" too, but they carry
    // the same QN, so the result is the same before and after a resend.
    std::string last_qn() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if ((*it)["event"] == "request") return (*it)["qn"];
        return "";
    }
    std::vector<Event> of(const char* kind) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e["event"] == kind) out.push_back(e);
        return out;
    }
    // Each call gets an empty Output, and its contents are appended, so both lists keep the order
    // across calls. How an event was placed relative to a sent segment is lost, as they go to
    // different lists.
    template <class F>
    void collect(F f) {
        Dialogue::Output o;
        f(o);
        events.insert(events.end(), o.events.begin(), o.events.end());
        sent.insert(sent.end(), o.segments.begin(), o.segments.end());
    }

    // Must stay declared before d: members are initialised in this order, and the constructor of d
    // reads t0.
    Clock::time_point t0;
    Dialogue d;
    std::vector<Event> events;
    std::vector<std::string> sent;
};

// Left open after "QnRtn=": the caller appends the code and the closing "&&", so "1&&" accepts the
// request and "3&&" refuses it for a wrong PW.
const char* const kAnswer = "QN=$QN;ST=91;CN=9011;PW=123456;MN=MN01;Flag=4;CP=&&QnRtn=";

// Latency counts from the first sending, not from the last resend: sent at 0, resent at 1000 and
// finished at 1600 gives 1600 with two attempts. Once a 9011 has accepted the request, the timeout
// starts afresh and there is no resend, so acceptance at 100 and then silence ends at 1100 with
// one attempt.
TEST(Dialogue, ReportsEachExchangeWhenItEnds) {
    struct Step {
        // Milliseconds from t0, not from the step before.
        int ms;
        std::string segment;  // empty: only time passes
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::string outcome;
        int qn_rtn;   // -1: none reported
        int exe_rtn;  // -1: none reported
        int attempts;
        int data_frames;
        long long latency_ms;
        std::string step;  // for a time-out
    } rows[] = {
        {"answered with data",
         {{100, std::string(kAnswer) + "1&&"},
          {150, "QN=$QN;ST=32;CN=1011;PW=123456;MN=MN01;Flag=4;CP=&&SystemTime=20240101120000&&"},
          {200, "QN=$QN;ST=91;CN=9012;PW=123456;MN=MN01;Flag=4;CP=&&ExeRtn=1&&"}},
         "answered",
         1,
         1,
         1,
         1,
         200,
         ""},
        {"a station's own upload with the same QN is no data",
         {{100, std::string(kAnswer) + "1&&"},
          {150, "QN=$QN;ST=32;CN=2011;PW=123456;MN=MN01;Flag=5;CP=&&a=1&&"},
          {200, "QN=$QN;ST=91;CN=9012;Flag=4;CP=&&ExeRtn=1&&"}},
         "answered",
         1,
         1,
         1,
         0,
         200,
         ""},
        {"no data",
         {{100, std::string(kAnswer) + "1&&"}, {300, "QN=$QN;ST=91;CN=9012;Flag=4;CP=&&ExeRtn=100&&"}},
         "answered",
         1,
         100,
         1,
         0,
         300,
         ""},
        {"wrong PW", {{80, std::string(kAnswer) + "3&&"}}, "refused", 3, -1, 1, 0, 80, ""},
        {"silent station: two resends, then timed out at the request answer",
         {{1000, ""}, {2000, ""}, {3000, ""}},
         "timed-out",
         -1,
         -1,
         3,
         0,
         3000,
         "9011"},
        {"accepted, then silent: timed out at the result",
         {{100, std::string(kAnswer) + "1&&"}, {1100, ""}},
         "timed-out",
         1,
         -1,
         1,
         0,
         1100,
         "9012"},
        {"answers to another QN do not count",
         {{100, "QN=1;ST=91;CN=9011;Flag=4;CP=&&QnRtn=1&&"}, {1000, ""}, {2000, ""}, {3000, ""}},
         "timed-out",
         -1,
         -1,
         3,
         0,
         3000,
         "9011"},
        {"a resend answered late",
         {{1000, ""}, {1500, std::string(kAnswer) + "1&&"}, {1600, "QN=$QN;ST=91;CN=9012;Flag=4;CP=&&ExeRtn=2&&"}},
         "answered",
         1,
         2,
         2,
         0,
         1600,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.request("get-time");
        rig.at(0);
        ASSERT_EQ(rig.of("request").size(), 1u);
        for (const Step& s : row.steps) {
            // An empty segment must not reach frame(), which would hand the dialogue an empty
            // frame instead of silence.
            if (s.segment.empty()) rig.at(s.ms);
            else rig.frame(s.ms, s.segment);
        }
        // First sending and resends each leave a "request" event, so their number must agree with
        // the attempts the exchange reports.
        const auto requests = rig.of("request");
        ASSERT_EQ(static_cast<int>(requests.size()), row.attempts);
        for (const Event& r : requests) {
            // With the same QN, an answer to the first sending still matches after a resend has
            // gone out, as in the last row.
            EXPECT_EQ(r["qn"], requests[0]["qn"]) << "a resend keeps its QN";
            EXPECT_EQ(r["segment"], requests[0]["segment"]);
        }
        const auto done = rig.of("exchange");
        ASSERT_EQ(done.size(), 1u);
        const Event& x = done[0];
        EXPECT_EQ(x["qn"], requests[0]["qn"]);
        EXPECT_EQ(x["cn"], "1011");
        EXPECT_EQ(x["outcome"], row.outcome);
        // A code that never arrived is missing from the event rather than set to some value, so
        // value() supplies the -1 that the table uses.
        EXPECT_EQ(x.value("qn_rtn", -1), row.qn_rtn);
        EXPECT_EQ(x.value("exe_rtn", -1), row.exe_rtn);
        EXPECT_EQ(x["attempts"], row.attempts);
        EXPECT_EQ(x["data_frames"], row.data_frames);
        EXPECT_EQ(x["latency_ms"], row.latency_ms);
        EXPECT_EQ(x.value("step", std::string()), row.step);
        if (row.qn_rtn == 3) {
            EXPECT_EQ(x["qn_rtn_meaning"], "PW wrong");
        }
        if (row.exe_rtn == 100) {
            EXPECT_EQ(x["exe_rtn_meaning"], "no data");
        }
        // Nothing more is sent once the exchange is over.
        const std::size_t sent = rig.sent.size();
        // Far beyond the last deadline of any row, which is 3000, so a resend still planned would
        // have to show up here.
        rig.at(10000);
        EXPECT_EQ(rig.sent.size(), sent);
    }
}

// Every form of answer a station may give, the Lua station library's
// among them: data under ST=91, history packets under the request's QN or
// each under its own (with or without asking for a 9014), and one 9013 to a
// notification.
TEST(Dialogue, TakesEveryFormOfAnswer) {
    // The usual pair around the data: 9011 accepts the request and 9012 ends the exchange with its
    // result.
    const std::string ok = std::string(kAnswer) + "1&&";
    const std::string done = "QN=$QN;ST=91;CN=9012;PW=123456;MN=MN01;Flag=4;CP=&&ExeRtn=1&&";
    // The last digit of DataTime is the packet number, so packet 3 carries 20240101000003 and can
    // be recognised in the joined message. This holds for single digits only; a pno of 10 would
    // make the time 15 digits long.
    const auto packet = [](const char* qn, const char* flag, int pno) {
        // The lowest bit of Flag asks for an answer and the next one announces PNUM and PNO: 7 is
        // 4+2+1 and gets a 9014 for each packet, 6 is 4+2 and gets none.
        return std::string("QN=") + qn + ";ST=32;CN=2051;PW=123456;MN=MN01;Flag=" + flag +
               ";PNUM=3;PNO=" + std::to_string(pno) + ";CP=&&DataTime=2024010100000" + std::to_string(pno) +
               ",w01018-Avg=1.0&&";
    };
    struct Row {
        const char* name;
        const char* request;
        std::vector<std::string> frames;
        std::string outcome;
        int qn_rtn, exe_rtn, data_frames;
        std::string step;
        int message_packets;            // -1: no message reported
        std::vector<std::string> acks;  // QNs answered with 9014
    } rows[] = {
        {"data under ST=91",
         "get-time",
         {ok, "QN=$QN;ST=91;CN=1011;PW=123456;MN=MN01;Flag=4;CP=&&SystemTime=20240101120000&&", done},
         "answered",
         1,
         1,
         1,
         "",
         -1,
         {}},
        {"9013 to stop-rtd",
         "stop-rtd",
         {"QN=$QN;ST=91;CN=9013;PW=123456;MN=MN01;Flag=4;CP=&&&&"},
         "answered",
         -1,
         -1,
         0,
         "",
         -1,
         {}},
        {"9013 to stop-status",
         "stop-status",
         {"QN=$QN;ST=91;CN=9013;PW=123456;MN=MN01;Flag=4;CP=&&&&"},
         "answered",
         -1,
         -1,
         0,
         "",
         -1,
         {}},
        {"9011 and 9012 to a notification", "stop-rtd", {ok, done}, "answered", 1, 1, 0, "", -1, {}},
        {"a silent notification times out at its 9013", "stop-rtd", {}, "timed-out", -1, -1, 0, "9013", -1, {}},
        {"9013 does not answer a request",
         "get-time",
         {"QN=$QN;ST=91;CN=9013;Flag=4;CP=&&&&"},
         "timed-out",
         -1,
         -1,
         0,
         "9011",
         -1,
         {}},
        {"history under the request's QN",
         "history-minute",
         {ok, packet("$QN", "6", 1), packet("$QN", "6", 2), packet("$QN", "6", 3), done},
         "answered",
         1,
         1,
         3,
         "",
         3,
         {}},
        {"history, a QN per packet and 9014 answers",
         "history-minute",
         {ok, packet("P1", "7", 1), packet("P2", "7", 2), packet("P3", "7", 3), done},
         "answered",
         1,
         1,
         3,
         "",
         3,
         {"P1", "P2", "P3"}},
        // The station's clock may give a packet the very QN the platform's
        // clock gave the request.
        {"history, a QN per packet, one the same as the request's",
         "history-minute",
         {ok, packet("$QN", "7", 1), packet("P2", "7", 2), packet("P3", "7", 3), done},
         "answered",
         1,
         1,
         3,
         "",
         3,
         {"$QN", "P2", "P3"}},
        {"history, a QN per packet, no answers asked",
         "history-minute",
         {ok, packet("P1", "6", 1), packet("P2", "6", 2), packet("P3", "6", 3), done},
         "answered",
         1,
         1,
         3,
         "",
         3,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.request(row.request);
        rig.at(0);
        ASSERT_EQ(rig.of("request").size(), 1u);
        // Kept for the checks below, where it stands for "$QN" in the wanted answers and is the QN
        // the joined message must have.
        const std::string qn = rig.last_qn();
        int t = 0;
        // Frames arrive 10 ms apart, the first at 10, so no timeout can fall between them.
        for (const std::string& f : row.frames) rig.frame(t += 10, f);
        // With two retries, a silent get-time is given up after the third timeout. The fourth tick
        // leaves room for the last frame's offset and would also reveal an exchange reported
        // twice.
        if (row.outcome == "timed-out")
            for (int resend = 1; resend <= 4; ++resend) rig.at(t + resend * 1000);
        const auto exchanges = rig.of("exchange");
        // Packets with QNs of their own must neither open an exchange nor end the one that is
        // running; they are counted as its data.
        ASSERT_EQ(exchanges.size(), 1u);
        const Event& x = exchanges[0];
        EXPECT_EQ(x["outcome"], row.outcome);
        EXPECT_EQ(x.value("qn_rtn", -1), row.qn_rtn);
        EXPECT_EQ(x.value("exe_rtn", -1), row.exe_rtn);
        EXPECT_EQ(x["data_frames"], row.data_frames);
        EXPECT_EQ(x.value("step", std::string()), row.step);
        const auto messages = rig.of("message");
        if (row.message_packets < 0) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u) << "one message, however the packets are numbered";
            // The message goes by the QN of the request even when its packets came as P1, P2 and
            // P3, so a reader can match it to its exchange.
            EXPECT_EQ(messages[0]["qn"], qn);
            EXPECT_TRUE(messages[0]["complete"].get<bool>());
            EXPECT_EQ(messages[0]["received"], row.message_packets);
            EXPECT_EQ(messages[0]["packets"][2]["DataTime"], "20240101000003");
        }
        // Skips the three characters "QN=" and reads up to the first semicolon: in
        // "QN=P1;ST=91;..." that semicolon is at 5, so two characters are taken and give "P1".
        std::vector<std::string> acks;
        for (const std::string& seg : rig.sent)
            if (seg.find(";CN=9014;") != std::string::npos) acks.push_back(seg.substr(3, seg.find(';') - 3));
        // The table cannot know the QN made at run time, so the placeholder is filled in on a
        // copy. The comparison below also checks the order of the answers.
        std::vector<std::string> wanted = row.acks;
        for (std::string& a : wanted)
            if (a == "$QN") a = qn;
        EXPECT_EQ(acks, wanted);
    }
}

// The value 5 draws a warning and 60 does not, yet both lines are accepted as requests.
TEST(Dialogue, SendsARequestOutsideTheRangesButWarns) {
    Rig rig;
    rig.request("set-rtd-interval RtdInterval=5");
    rig.request("set-rtd-interval RtdInterval=60");
    const auto warnings = rig.of("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0]["message"].get<std::string>().find("RtdInterval=5\": RtdInterval must be"), std::string::npos)
        << warnings[0];
    // Two requests are queued but one is sent, because the second has to wait until the exchange
    // of the first has ended.
    rig.at(0);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_NE(rig.sent[0].find(";CP=&&RtdInterval=5&&"), std::string::npos) << rig.sent[0];
}

// The gap counts from connecting and again from the end of each exchange: the first request goes
// out at 500, its exchange ends at 600, and the second may go at 1100 but not at 1099.
TEST(Dialogue, SendsTheNextRequestOnlyAfterTheLastExchangeAndTheGap) {
    DialogueSettings s = Rig::settings();
    s.gap = milliseconds(500);
    Rig rig(s);
    rig.request("get-time");
    rig.request("set-rtd-interval RtdInterval=30");
    rig.at(400);
    EXPECT_EQ(rig.of("request").size(), 0u) << "the first waits for the gap after connecting";
    rig.at(500);
    ASSERT_EQ(rig.of("request").size(), 1u);
    // A QnRtn of 2 ends the exchange at once, with no 9012 to wait for, so the gap starts at 600.
    rig.frame(600, std::string(kAnswer) + "2&&");
    rig.at(1099);
    EXPECT_EQ(rig.of("request").size(), 1u);
    rig.at(1100);
    const auto requests = rig.of("request");
    ASSERT_EQ(requests.size(), 2u);
    // The wall clock has not moved between the two, so the dialogue itself has to keep the QNs
    // apart. Otherwise a late answer to the first could be taken for one to the second.
    EXPECT_NE(requests[0]["qn"], requests[1]["qn"]);
    // Compares the whole segment, which pins the order of the fields as well. The PW is the
    // default of the settings, as the Rig sets only the MN.
    EXPECT_EQ(requests[1]["segment"], "QN=" + requests[1]["qn"].get<std::string>() +
                                          ";ST=32;CN=1062;PW=123456;MN=MN01;Flag=5;CP=&&RtdInterval=30&&");
}

// A reply repeats the QN, PW and MN of the frame, here MN=M although the Rig's own MN is MN01.
// Uploads get a 9014 and notifications a 9013, in both cases only if Flag is a whole number with
// its lowest bit set; a missing, empty or partly numeric Flag counts as not asking.
TEST(Dialogue, AnswersWhatAPlatformAnswers) {
    struct Row {
        const char* name;
        std::string segment;
        std::string reply;  // empty: no reply
        bool time_request;  // a set-time request follows
    } rows[] = {
        {"upload asking for a reply", "QN=Q1;ST=32;CN=2011;PW=P;MN=M;Flag=5;CP=&&a=1&&",
         "QN=Q1;ST=91;CN=9014;PW=P;MN=M;Flag=4;CP=&&&&", false},
        {"minute data", "QN=Q2;ST=32;CN=2051;PW=P;MN=M;Flag=7;PNUM=1;PNO=1;CP=&&a=1&&",
         "QN=Q2;ST=91;CN=9014;PW=P;MN=M;Flag=4;CP=&&&&", false},
        {"upload not asking", "QN=Q3;ST=32;CN=2011;PW=P;MN=M;Flag=4;CP=&&a=1&&", "", false},
        {"notification", "QN=Q4;ST=32;CN=1081;PW=P;MN=M;Flag=5;CP=&&&&", "QN=Q4;ST=91;CN=9013;PW=P;MN=M;Flag=4;CP=&&&&",
         false},
        {"a station's own answer is not answered", "QN=Q5;ST=91;CN=9011;PW=P;MN=M;Flag=5;CP=&&QnRtn=1&&", "", false},
        {"time calibration request", "QN=Q6;ST=32;CN=1013;PW=P;MN=M;Flag=5;CP=&&&&",
         "QN=Q6;ST=91;CN=9013;PW=P;MN=M;Flag=4;CP=&&&&", true},
        {"Flag not a number", "QN=Q7;ST=32;CN=2011;Flag=x;CP=&&&&", "", false},
        {"no Flag", "QN=Q8;ST=32;CN=2011;PW=P;MN=M;CP=&&&&", "", false},
        {"Flag empty", "QN=Q9;ST=32;CN=2011;PW=P;MN=M;Flag=;CP=&&&&", "", false},
        {"Flag with trailing text", "QN=Q10;ST=32;CN=2011;PW=P;MN=M;Flag=1x;CP=&&&&", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.frame(0, row.segment);
        const auto requests = rig.of("request");
        if (row.time_request) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0]["cn"], "1012");
            const std::string seg = requests[0]["segment"];
            // The expected text is made by the same function from kWall, so the check holds in
            // whatever time zone the test runs.
            EXPECT_NE(seg.find(";CP=&&SystemTime=" + vantrel::platform::local_time_text(kWall) + "&&"),
                      std::string::npos)
                << seg;
            // The notification's 9013 first, then the request of our own.
            ASSERT_EQ(rig.sent.size(), 2u);
            EXPECT_EQ(rig.sent[0], row.reply);
            EXPECT_EQ(rig.sent[1], seg);
            // The set-time is a request of the platform and needs its own QN; with the station's,
            // its answers would be mixed up with the notification.
            EXPECT_NE(requests[0]["qn"], "Q6");
        } else {
            EXPECT_TRUE(requests.empty());
            ASSERT_EQ(rig.sent.size(), row.reply.empty() ? 0u : 1u);
            if (!row.reply.empty()) {
                EXPECT_EQ(rig.sent[0], row.reply);
            }
        }
    }
}

// A frame that asks for an answer but cannot be addressed is not answered
// with empty fields; the warning says what is missing.
TEST(Dialogue, DoesNotAnswerWhatItCannotAddress) {
    // The third row lacks both QN and MN and still gives a single warning, which names the QN.
    struct Row {
        const char* segment;
        const char* warning;  // empty: nothing to say
    } rows[] = {
        {"ST=32;CN=2011;PW=1;MN=M1;Flag=5;CP=&&&&", "frame asks for an answer but has no QN: not answered"},
        {"QN=20160801085857223;ST=32;CN=2011;PW=1;Flag=5;CP=&&&&",
         "frame asks for an answer but has no MN: not answered"},
        {"ST=32;CN=2011;Flag=5;CP=&&&&", "frame asks for an answer but has no QN: not answered"},
        {"ST=32;CN=2011;Flag=4;CP=&&&&", ""},  // asks for nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.segment);
        Rig rig;
        rig.frame(0, row.segment);
        EXPECT_TRUE(rig.sent.empty());
        const auto warnings = rig.of("warning");
        if (row.warning[0] == '\0') {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0]["message"], row.warning);
        }
    }
}

// While get-time is open, each 1013 asks for another set-time. They must fold into one waiting
// request, or a station could make the queue grow without end.
TEST(Dialogue, AStationAskingForTheTimeAgainAndAgainGetsOneSettingAtATime) {
    Rig rig;
    rig.request("get-time");
    rig.at(0);
    // All of these arrive at 10 ms, well before the timeout of 1000, so no resend of get-time adds
    // to the requests counted below.
    for (int i = 0; i < 5000; ++i) rig.frame(10, "QN=Q;ST=32;CN=1013;PW=P;MN=M;Flag=5;CP=&&&&");
    rig.frame(20, std::string(kAnswer) + "2&&");
    rig.at(30);
    const auto requests = rig.of("request");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["cn"], "1012");
    // By now "$QN" stands for the QN of the set-time request, so this refusal ends that exchange
    // and would make way for a further one.
    rig.frame(40, std::string(kAnswer) + "2&&");
    rig.at(50);
    EXPECT_EQ(rig.of("request").size(), 2u) << "nothing else waits";
}

// The same upload comes three times, as from a station that repeats it for want of an answer. The
// count goes by replies, not by distinct QNs: two are left out and reported, the third is sent.
TEST(Dialogue, LeavesOutTheFirstDataRepliesWhenToldTo) {
    DialogueSettings s = Rig::settings();
    s.drop_acks = 2;
    Rig rig(s);
    for (const char* qn : {"Q1", "Q1", "Q1"})
        rig.frame(0, std::string("QN=") + qn + ";ST=32;CN=2011;PW=P;MN=M;Flag=5;CP=&&a=1&&");
    EXPECT_EQ(rig.of("ack-dropped").size(), 2u);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0], "QN=Q1;ST=91;CN=9014;PW=P;MN=M;Flag=4;CP=&&&&");
}

TEST(Dialogue, ReportsTheMessageOfAHistoryAnswerBeforeItsExchange) {
    Rig rig;
    rig.request("history-minute BeginTime=20240101000000 EndTime=20240101010000");
    rig.at(0);
    rig.frame(10, std::string(kAnswer) + "1&&");
    // Packet 2 never comes and packet 3 comes twice. The message counts two distinct packets
    // received, while the exchange counts all three data frames.
    for (int pno : {1, 3, 3})
        rig.frame(20, "QN=$QN;ST=32;CN=2051;PW=P;MN=M;Flag=6;PNUM=3;PNO=" + std::to_string(pno) +
                          ";CP=&&DataTime=2024010100000" + std::to_string(pno) + "&&");
    rig.frame(30, "QN=$QN;ST=91;CN=9012;Flag=4;CP=&&ExeRtn=1&&");
    // Guards the index below, as size() - 2 would wrap around to a huge value with fewer than two
    // events.
    ASSERT_GE(rig.events.size(), 2u);
    // The 9012 closes the incomplete message first and then the exchange, so the message is the
    // last event but one.
    const Event& message = rig.events[rig.events.size() - 2];
    ASSERT_EQ(message["event"], "message");
    EXPECT_EQ(message["pnum"], 3);
    EXPECT_EQ(message["received"], 2);
    EXPECT_FALSE(message["complete"].get<bool>());
    EXPECT_EQ(message["missing"], Event::array({2}));
    EXPECT_EQ(message["duplicates"], Event::array({3}));
    // Packets are listed without holes, so index 1 holds PNO 3 and not the missing PNO 2.
    EXPECT_EQ(message["packets"][1]["DataTime"], "20240101000003");
    const Event& exchange = rig.events.back();
    EXPECT_EQ(exchange["event"], "exchange");
    EXPECT_EQ(exchange["data_frames"], 3);
}

// Without an MN the request cannot be addressed, so it is held back although no gap applies. The
// first frame supplies ST, PW and MN together, and the request then carries 31, 654321 and STACK9
// in place of the defaults.
TEST(Dialogue, LearnsTheStationsPasswordAndNumberFromItsFrames) {
    DialogueSettings s = Rig::settings();
    s.mn_fixed = false;
    s.identity.mn.clear();
    Rig rig(s);
    rig.request("get-time");
    rig.at(500);
    EXPECT_TRUE(rig.of("request").empty()) << "waits for the station to show its MN";
    // Flag=4 asks for no answer, so the frame serves only to show the station's identity.
    rig.frame(600, "QN=1;ST=31;CN=2011;PW=654321;MN=STACK9;Flag=4;CP=&&&&");
    const auto requests = rig.of("request");
    ASSERT_EQ(requests.size(), 1u);
    const std::string seg = requests[0]["segment"];
    EXPECT_NE(seg.find(";ST=31;CN=1011;PW=654321;MN=STACK9;Flag=5;"), std::string::npos) << seg;
}

TEST(Dialogue, RefusesLinesThatAreNoRequest) {
    for (const char* line :
         {"", "fly-away", "set-rtd-interval", "get-time CN=2011", "get-time Begin;Time=1", "12345"}) {
        SCOPED_TRACE(line);
        Rig rig;
        rig.request(line);
        // A line that had been queued in spite of its error would be sent by now, since there is
        // no gap to wait for.
        rig.at(5000);
        ASSERT_EQ(rig.of("error").size(), 1u);
        EXPECT_TRUE(rig.of("request").empty());
    }
}

}  // namespace

namespace {

// A recorded frame is answered from its items as the bytes carry them: a
// PW in GB18030 or in no encoding at all is echoed byte for byte, not as
// the UTF-8 or the escapes it is shown as.
TEST(Dialogue, AnswersARecordedFrameWithTheBytesItCarries) {
    // The last two values are not valid UTF-8, so a reply built from text converted for display
    // would differ from the bytes received.
    for (const std::string& pw : {std::string("P1"), std::string("\xD6\xD0"), std::string("\xFF\xFE")}) {
        SCOPED_TRACE(pw);
        Rig rig;
        const std::string segment = "QN=Q1;ST=32;CN=2011;PW=" + pw + ";MN=M;Flag=5;CP=&&a=1&&";
        // Goes through a complete frame and its record, unlike Rig::frame(), which decodes a bare
        // segment.
        const vantrel::common::FrameRecord record = vantrel::common::make_frame_record(
            vantrel::common::build_frame(segment), vantrel::common::CodeTable::builtin(), vantrel::common::TimePoint());
        ASSERT_TRUE(record.ok());
        // Calls on_frame() without a tick, which shows that the reply is put out while the frame
        // is being handled and does not wait in the queue of requests.
        rig.collect([&](Dialogue::Output& o) { rig.d.on_frame(record, rig.t0, o); });
        ASSERT_EQ(rig.sent.size(), 1u);
        EXPECT_EQ(rig.sent[0], "QN=Q1;ST=91;CN=9014;PW=" + pw + ";MN=M;Flag=4;CP=&&&&");
    }
}

}  // namespace
