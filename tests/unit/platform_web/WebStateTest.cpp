/*
 * Feeds WebState hand-made platform events and checks both the message each call returns and the
 * views read back afterwards. Time is a plain millisecond number passed in by the test, so ages
 * and overdue marks need no real waiting. A test that wants station data connects the station
 * first, because a frame for an unknown station yields nothing. Values appear in two forms: as the
 * frame's own text in the latest values, and as numbers in the series. The WebFeed tests cover the
 * queues that carry messages to readers, including overflow and shutdown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/FrameMaker.h"
#include "tests/unit/platform_dialogue/FrameEvents.h"
#include "tools/common/Escape.h"
#include "tools/platform/web/WebFeed.h"
#include "tools/platform/web/WebState.h"

namespace {

using platformtest::frame_event;
using platformtest::upload;
using vantrel::common::Event;

// Builds the event that makes a station known to WebState. It carries no MN, so the station stays
// unnamed until one of its frames is observed.
Event connect(int station) {
    return Event{{"event", "connect"}, {"station", station}, {"peer", "127.0.0.1:5000"}, {"time", "T0"}};
}

// A frame is read from the record the station made, not from the event's
// text: the two are told apart here by their MN and value.
TEST(WebState, ReadsAFrameFromItsRecord) {
    // The record is handed over as the third argument of observe(). The event's own text says
    // MN-EVENT and 1 while the record says MN-RECORD and 4.5, so reading the wrong source fails on
    // both the name and the value.
    vantrel::platform::WebState state;
    state.observe(connect(1), 0);
    vantrel::platform::Piece piece;
    piece.kind = vantrel::platform::Piece::Kind::Candidate;
    piece.bytes = upload("MN-RECORD", "a21026-Rtd=4.5");
    const Event message =
        state.observe(frame_event(1, upload("MN-EVENT", "a21026-Rtd=1")), 1000, vantrel::platform::frame_record(piece));
    EXPECT_EQ(message["frame"]["fields"]["MN"], "MN-RECORD");
    ASSERT_EQ(message["items"].size(), 1u);
    // The item keeps the value as the frame's text, "4.5", while the series below holds the number
    // 4.5, since the points are meant for plotting.
    EXPECT_EQ(message["items"][0]["value"], "4.5");
    EXPECT_EQ(state.mn_of(1), "MN-RECORD");
    const Event points = state.series(1, "a21026-Rtd");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]["value"], 4.5);
}

// Sends four frames with three outcomes: one before the connect is ignored, two are accepted, and
// one with a broken checksum is logged but gives no values. The counts further down depend on this
// sequence.
TEST(WebState, CountsFramesKeepsTheLatestValueAndPointsPerFactor) {
    vantrel::platform::WebState state;
    // An empty result means there is nothing to tell the page. This frame must also leave no
    // trace, which the later counts of 2 accepted frames and 3 logged frames confirm.
    EXPECT_TRUE(state.observe(frame_event(1, upload("MN1", "a21026-Rtd=1")), 0).empty()) << "no station yet";
    EXPECT_EQ(state.observe(connect(1), 0)["type"], "station");
    const Event first = state.observe(frame_event(1, upload("MN1", "a21026-Rtd=1.5,a21026-Flag=N")), 1000);
    std::string bad = upload("MN1", "a21026-Rtd=99");
    // The frame ends in a four-digit checksum and CR LF, so the third byte from the end is the
    // last checksum digit. Swapping A for B, or anything else for A, changes it whatever it was.
    bad[bad.size() - 3] = bad[bad.size() - 3] == 'A' ? 'B' : 'A';
    const Event rejected = state.observe(frame_event(1, bad), 2000);
    state.observe(frame_event(1, upload("MN1", "a21026-Rtd=2.5,a21026-Flag=N")), 3000);

    EXPECT_EQ(first["type"], "frame");
    EXPECT_EQ(first["items"].size(), 2u);
    EXPECT_EQ(rejected["frame"]["verdict"], "bad-crc");
    // A rejected frame still carries its raw bytes, so that the page can show what arrived
    // although nothing was taken from it.
    EXPECT_TRUE(rejected["frame"].contains("raw"));
    EXPECT_FALSE(rejected.contains("items")) << "a rejected frame's values are not shown as the latest";

    const Event stations = state.stations();
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0]["mn"], "MN1");
    // The accepted frames are those at 1000 and 3000. The one at 2000 counts as rejected, and the
    // one sent before the connect counts nowhere.
    EXPECT_EQ(stations[0]["ok"], 2);
    EXPECT_EQ(stations[0]["rejected"], 1);
    // The latest values are a list, searched by key so that the test does not depend on its order.
    // Without this flag a missing key would skip the loop's check and pass unnoticed.
    bool seen = false;
    for (const auto& item : stations[0]["latest"])
        if (item["key"] == "a21026-Rtd") {
            seen = true;
            EXPECT_EQ(item["value"], "2.5");
        }
    EXPECT_TRUE(seen);
    const Event points = state.series(1, "a21026-Rtd");
    // The points are 1.5 at 1000 and 2.5 at 3000. The value 99 of the rejected frame must not
    // appear between them.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1]["ms"], 3000);
    EXPECT_EQ(points[1]["value"], 2.5);
    // The flag's value is the letter N, which cannot be drawn as a number, so the key has a latest
    // value but no points.
    EXPECT_TRUE(state.series(1, "a21026-Flag").empty());
    EXPECT_EQ(state.frames().size(), 3u);

    const Event gone = state.observe(Event{{"event", "disconnect"}, {"station", 1}, {"reason", "closed"}}, 4000);
    EXPECT_EQ(gone["station"]["connected"], false);
}

// An ExeRtn result is the station's reply to a command and no measurement. The frame is logged and
// counted as accepted, but it must add neither items nor latest values.
TEST(WebState, AnswersToRequestsAreNotFactors) {
    vantrel::platform::WebState state;
    state.observe(connect(1), 0);
    const Event answer = state.observe(
        frame_event(1, vantrel::testsupport::valid_frame("QN=1;ST=32;CN=9012;PW=123456;MN=M;Flag=4;CP=&&ExeRtn=1&&")),
        0);
    EXPECT_EQ(answer["type"], "frame");
    EXPECT_FALSE(answer.contains("items"));
    EXPECT_TRUE(state.stations()[0]["latest"].empty());
    EXPECT_EQ(state.stations()[0]["ok"], 1);
}

// Pushes every list checked here past its cap, so that a long-running view cannot grow without
// end. The loop counts must stay at or above the caps they test, or the equality checks fail.
TEST(WebState, StaysBounded) {
    vantrel::platform::WebState state;
    // Goes 20 stations past the cap. Each one is disconnected again before the next connects, so
    // the older ones are no longer live when room is needed.
    for (int id = 1; id <= static_cast<int>(vantrel::platform::WebState::kStationsKept) + 20; ++id) {
        state.observe(connect(id), 0);
        state.observe(Event{{"event", "disconnect"}, {"station", id}, {"reason", "x"}}, 0);
    }
    EXPECT_LE(state.stations().size(), vantrel::platform::WebState::kStationsKept + 1);
    state.observe(connect(1000), 0);
    std::string cp;
    // Builds one list of 100 keys, k0-Rtd=0 to k99-Rtd=99, with a comma before each but the first.
    // kKeysPerStation may be at most 100 for the check on the latest values to hold.
    for (int k = 0; k < 100; ++k)
        cp += (k ? "," : "") + std::string("k") + std::to_string(k) + "-Rtd=" + std::to_string(k);
    // One loop fills two lists at once: the points of k0-Rtd and the frame log. It therefore
    // relies on kFramesKept being no larger than kPointsKept + 50.
    for (std::size_t i = 0; i < vantrel::platform::WebState::kPointsKept + 50; ++i)
        state.observe(frame_event(1000, upload("M", cp)), static_cast<std::int64_t>(i));
    EXPECT_EQ(state.frames().size(), vantrel::platform::WebState::kFramesKept);
    EXPECT_EQ(state.series(1000, "k0-Rtd").size(), vantrel::platform::WebState::kPointsKept);
    for (const auto& s : state.stations())
        if (s["id"] == 1000) {
            EXPECT_EQ(s["latest"].size(), vantrel::platform::WebState::kKeysPerStation);
        }
    // The 150 exchanges must reach kExchangesKept. Each carries a data list, which the kept entry
    // must leave out so that the history stays small.
    for (int i = 0; i < 150; ++i)
        state.observe(Event{{"event", "exchange"}, {"station", 1000}, {"outcome", "done"}, {"data", {1, 2}}}, 0);
    EXPECT_EQ(state.exchanges().size(), vantrel::platform::WebState::kExchangesKept);
    EXPECT_FALSE(state.exchanges()[0].contains("data"));
}

// Builds an accepted frame of station MN1 with a chosen command, flag, QN and data part. The value
// 1 in the flag asks for an answer, so 5 asks for one and 4 does not.
std::string data_frame(const char* cn, int flag, const std::string& qn, const std::string& cp) {
    return vantrel::testsupport::valid_frame("QN=" + qn + ";ST=32;CN=" + cn +
                                             ";PW=123456;MN=MN1;Flag=" + std::to_string(flag) + ";CP=&&" + cp + "&&");
}

// Finds a factor's row by its code, whatever its position. A code the station has no row for gives
// a null Event, which then fails the caller's comparison.
Event factor_of(const Event& station, const std::string& code) {
    for (const auto& f : station["factors"])
        if (f["code"] == code) return f;
    return Event();
}

// Each factor one row with its values per data kind; the kinds apart; the
// points at their DataTime; a history answer of a record already there not
// counted again, one alone marked as such.
TEST(WebState, FactorsByDataKindAtTheirDataTime) {
    // The steps follow one request from opening to end. The arrival times rise from 1000 to 7000
    // while the DataTimes move back and forth, so a mix-up of the two clocks shows in the order,
    // the spacing or the ages.
    vantrel::platform::WebState state;
    state.observe(connect(1), 0);
    // Without the answer bit, as many stations upload real-time data: an upload all the same.
    state.observe(frame_event(1, data_frame("2011", 4, "20260101120000000",
                                            "DataTime=20260101120000;w01018-Rtd=20.5,w01018-Flag=N")),
                  1000);
    state.observe(frame_event(1, data_frame("2051", 5, "20260101120100000",
                                            "DataTime=20260101120000;w01018-Avg=21,w01018-Min=19,w01018-Max=23,"
                                            "w01018-Cou=0.4;w00000-Avg=1.2,w00000-Cou=72")),
                  2000);
    // The platform asks for minute history: the answer repeats 12:00 with
    // other values and adds 11:59 under the request's QN, and 11:58 in a
    // packet with a QN of its own while the request is open.
    state.observe(Event{{"event", "request"},
                        {"station", 1},
                        {"qn", "20260101120500000"},
                        {"cn", "2051"},
                        {"request", "history-minute"}},
                  3000);
    // This answer is for 12:00, which the upload above already filled with Avg=21. Its 99 must
    // neither replace the shown value nor add a second point.
    state.observe(frame_event(1, data_frame("2051", 4, "20260101120500000", "DataTime=20260101120000;w01018-Avg=99")),
                  4000);
    state.observe(frame_event(1, data_frame("2051", 4, "20260101120500000", "DataTime=20260101115900;w01018-Avg=18")),
                  5000);
    // The QN ends in 123 instead of 000, so it does not match the request. The record counts as
    // history because a request for command 2051 is still open at this station.
    state.observe(frame_event(1, data_frame("2051", 6, "20260101120500123", "DataTime=20260101115800;w01018-Avg=17")),
                  5500);
    // The argument is the current time, from which the ages are reckoned: the last minute upload
    // at 2000 is 4 seconds old at 6000.
    const Event station = state.stations(6000)[0];
    const Event cod = factor_of(station, "w01018");
    EXPECT_EQ(cod["name"], "化学需氧量");
    EXPECT_EQ(cod["unit"], "mg/L");
    EXPECT_EQ(cod["amount_unit"], "kg");
    // The latest values keep each suffix as its own field, without the factor's code. They stay
    // text, so 20.5 is shown just as the station wrote it.
    EXPECT_EQ(cod["kinds"]["2011"]["values"], (Event{{"Flag", "N"}, {"Rtd", "20.5"}}));
    EXPECT_EQ(cod["kinds"]["2051"]["values"]["Avg"], "21");  // the upload's, not the answer's
    EXPECT_EQ(cod["kinds"]["2051"]["data_time"], "20260101120000");
    EXPECT_EQ(factor_of(station, "w00000")["amount_unit"], "m³");

    const Event series = state.factor_series(1, "w01018");
    ASSERT_EQ(series["2011"].size(), 1u);
    ASSERT_EQ(series["2051"].size(), 3u);  // 11:58, 11:59 and 12:00, once each
    // The record of 11:58 arrived last, at 5500, yet stands first, because the points are ordered
    // by DataTime and not by arrival.
    EXPECT_EQ(series["2051"][0]["data_time"], "20260101115800");
    EXPECT_EQ(series["2051"][0]["history"], true);
    EXPECT_EQ(series["2051"][1]["data_time"], "20260101115900");
    EXPECT_EQ(series["2051"][1]["history"], true);
    EXPECT_EQ(series["2051"][1]["Avg"], 18);
    // The point of 12:00 came with an upload, so the later answer for the same time must not turn
    // it into history.
    EXPECT_FALSE(series["2051"][2].contains("history"));
    EXPECT_EQ(series["2051"][2]["Max"], 23);
    // At DataTime, not at arrival: 60 s apart although they came 1 s apart.
    EXPECT_EQ(series["2051"][2]["ms"].get<std::int64_t>() - series["2051"][1]["ms"].get<std::int64_t>(), 60000);
    // The real-time and the minute record arrived at 1000 and 2000 but share the DataTime 12:00,
    // so they fall on the same spot of the time axis.
    EXPECT_EQ(series["2011"][0]["ms"], series["2051"][2]["ms"]);

    // The last upload of each kind with its age; history answers are not uploads.
    EXPECT_EQ(station["uploads"]["2051"]["ms"], 2000);
    EXPECT_EQ(station["uploads"]["2051"]["age_s"], 4.0);
    EXPECT_EQ(station["uploads"]["2011"]["ms"], 1000);
    EXPECT_FALSE(station["uploads"].contains("2061"));
    // Once the exchange has ended, a minute record with a QN of its own is an upload again.
    state.observe(Event{{"event", "exchange"}, {"station", 1}, {"qn", "20260101120500000"}, {"cn", "2051"}}, 5600);
    state.observe(frame_event(1, data_frame("2051", 4, "20260101120600000", "DataTime=20260101120100;w01018-Avg=20")),
                  7000);
    // With the request closed, the same command with an unmatched QN moves the last upload from
    // 2000 to 7000. An exchange that never closed it would keep real uploads hidden as history.
    EXPECT_EQ(state.stations(8000)[0]["uploads"]["2051"]["ms"], 7000);
    const Event after = state.factor_series(1, "w01018");
    ASSERT_EQ(after["2051"].size(), 4u);
    EXPECT_FALSE(after["2051"][3].contains("history"));
}

// A flue-gas stack's converted values sit beside the measured ones of the
// same kind; a treatment device's running state is a row of its own, named,
// with its points for the chart's band.
TEST(WebState, ConvertedValuesAndRunningStateByKind) {
    // Rtd and ZsRtd of a21026 must end in one row under kind 2011. The device code SB1 is not a
    // pollutant, but it gets a row and a series in the same way.
    vantrel::platform::WebState state;
    state.observe(connect(1), 0);
    state.observe(frame_event(1, data_frame("2011", 5, "20260101120000000",
                                            "DataTime=20260101120000;a21026-Rtd=35.00,a21026-ZsRtd=45.65,"
                                            "a21026-Flag=N")),
                  1000);
    state.observe(frame_event(1, data_frame("2021", 5, "20260101120000001", "DataTime=20260101120000;SB1-RS=1")), 1000);
    state.observe(frame_event(1, data_frame("2021", 5, "20260101120100000", "DataTime=20260101120100;SB1-RS=4")), 2000);
    const Event station = state.stations(3000)[0];
    // The texts keep their trailing zeros: 35.00 stays 35.00 and is not shortened to 35, as it
    // would be after a round trip through a number.
    EXPECT_EQ(factor_of(station, "a21026")["kinds"]["2011"]["values"],
              (Event{{"Flag", "N"}, {"Rtd", "35.00"}, {"ZsRtd", "45.65"}}));
    const Event device = factor_of(station, "SB1");
    EXPECT_EQ(device["name_en"], "treatment facility");
    // The row shows the newest state, 4, while the series below keeps both states as numbers, one
    // minute apart by their DataTime.
    EXPECT_EQ(device["kinds"]["2021"]["values"], (Event{{"RS", "4"}}));
    const Event series = state.factor_series(1, "SB1");
    ASSERT_EQ(series["2021"].size(), 2u);
    EXPECT_EQ(series["2021"][0]["RS"], 1);
    EXPECT_EQ(series["2021"][1]["RS"], 4);
    EXPECT_EQ(series["2021"][1]["ms"].get<std::int64_t>() - series["2021"][0]["ms"].get<std::int64_t>(), 60000);
}

// An upload is overdue once more than two intervals have passed since it arrived. Real-time data
// takes its interval from what the station declares, hourly data has a fixed one of 3600 seconds.
TEST(WebState, OverdueAgainstTheDeclaredInterval) {
    vantrel::platform::WebState state;
    state.observe(connect(1), 0);
    state.observe(frame_event(1, data_frame("2011", 5, "20260101120000000", "DataTime=20260101120000;a-Rtd=1")), 0);
    state.observe(frame_event(1, data_frame("2061", 5, "20260101120000001", "DataTime=20260101110000;a-Avg=1")), 0);
    // With no interval known the field is absent instead of false, so that the page cannot mistake
    // "unknown" for "on time".
    EXPECT_FALSE(state.stations(3600000)[0]["uploads"]["2011"].contains("overdue")) << "no interval known yet";
    // The station declares 30 seconds, so real-time data may be up to 60000 ms old. This frame is
    // of another command and leaves the upload time of 2011 at 0.
    state.observe(frame_event(1, data_frame("1061", 4, "20260101120000002", "RtdInterval=30")), 0);
    struct Case {
        std::int64_t now_ms;
        const char* cn;
        bool overdue;
    };
    // Each pair sits on both sides of the bound: 2 x 30 s = 60000 ms and 2 x 3600 s = 7200000 ms
    // are still in time, one millisecond more is not.
    const Case cases[] = {
        {60000, "2011", false},
        {60001, "2011", true},
        {7200000, "2061", false},
        {7200001, "2061", true},
    };
    // The uploads arrived at 0, so the time passed in is also their age.
    for (const Case& c : cases) {
        const Event u = state.stations(c.now_ms)[0]["uploads"][c.cn];
        EXPECT_EQ(u["overdue"], c.overdue) << c.cn << " at " << c.now_ms;
    }
}

// Covers the whole way of a limit: parsed from JSON, matched to a station, compared with the
// latest values and listed. Rules under "*" hold for a station without its MN being named, those
// under MN1 for that station.
TEST(WebState, LimitsMarkValuesPastThem) {
    vantrel::platform::Limits limits;
    std::string error;
    ASSERT_TRUE(vantrel::platform::parse_limits(
        R"({"*": {"w01018": {"upper": 50}}, "MN1": {"w01001": {"lower": 6, "upper": 9}}})", limits, error))
        << error;
    vantrel::platform::WebState state;
    state.set_limits(limits);
    state.observe(connect(1), 0);
    // Three values for three cases: 50 equals the upper limit and is allowed, the amount 900 is
    // not compared at all, and 5.5 lies below the lower limit of 6.
    state.observe(frame_event(1, data_frame("2011", 5, "20260101120000000",
                                            "DataTime=20260101120000;w01018-Rtd=50,w01018-Cou=900;w01001-Rtd=5.5")),
                  0);
    // Avg=40 is inside the limit and Max=51.5 is past it, so the entry must name the field as well
    // as the factor and the kind.
    state.observe(frame_event(1, data_frame("2051", 5, "20260101120000001",
                                            "DataTime=20260101120000;w01018-Avg=40,w01018-Max=51.5")),
                  0);
    const Event x = state.exceedances();
    ASSERT_EQ(x.size(), 2u);  // 50 is not past 50, a Cou is no concentration
    EXPECT_EQ(x[0]["code"], "w01001");
    EXPECT_EQ(x[0]["limit"], "lower");
    EXPECT_EQ(x[0]["value"], 5.5);
    EXPECT_EQ(x[1]["code"], "w01018");
    EXPECT_EQ(x[1]["field"], "Max");
    EXPECT_EQ(x[1]["cn"], "2051");
    EXPECT_EQ(x[1]["bound"], 50.0);
    EXPECT_EQ(factor_of(state.stations()[0], "w01018")["limit"], (Event{{"upper", 50.0}}));

    // Each pair is a limits text that must be refused and a part of the message it must give. A
    // number in quotes is refused too, and a lower limit of 6 cannot go with an upper one of 5.
    const std::pair<const char*, const char*> bad[] = {
        {"[]", "a JSON object"},
        {R"({"*": {"w01018": 5}})", "limits: *.w01018: {\"upper\": N, \"lower\": N} wanted"},
        {R"({"*": {"w01018": {"max": 5}}})", "only \"upper\" and \"lower\""},
        {R"({"*": {"w01018": {"upper": "5"}}})", "only \"upper\" and \"lower\""},
        {R"({"*": {"w01018": {"upper": 5, "lower": 6}}})", "lower above upper"},
    };
    for (const auto& b : bad) {
        // Cleared so that the message of the case before cannot satisfy this one's check.
        error.clear();
        vantrel::platform::Limits ignored;
        EXPECT_FALSE(vantrel::platform::parse_limits(b.first, ignored, error)) << b.first;
        EXPECT_NE(error.find(b.second), std::string::npos) << error;
    }
}

// Plays an acceptance run event by event. Progress is state that builds up over the events, so the
// order matters: steps and waits first, then items, the end, and a second run.
TEST(WebState, ShowsTheProgressOfAnAcceptanceRun) {
    vantrel::platform::WebState state;
    EXPECT_TRUE(state.acceptance().is_null()) << "no run, nothing to show";
    Event step = {{"event", "acceptance"}, {"step", "connect"}, {"steps_done", 0}, {"steps", 10}, {"profile", "ww"}};
    EXPECT_EQ(state.observe(step, 0)["type"], "acceptance");
    step["step"] = "history";
    step["steps_done"] = 5;
    const Event m = state.observe(step, 1);
    EXPECT_EQ(m["acceptance"]["step"], "history");
    EXPECT_EQ(m["acceptance"]["steps_done"], 5);
    EXPECT_EQ(m["acceptance"]["steps"], 10);
    // A long wait shows what for and the time left, until it is over or the next step begins.
    Event wait = {
        {"event", "acceptance_wait"}, {"step", "history"}, {"waiting_for", "the first hour"}, {"left_s", 3500}};
    EXPECT_EQ(state.observe(wait, 1)["acceptance"]["waiting"]["left_s"], 3500);
    EXPECT_EQ(state.acceptance()["waiting"]["for"], "the first hour");
    // The expected time is optional. When the event leaves it out, the view must leave it out too
    // and not show a zero.
    EXPECT_FALSE(state.acceptance()["waiting"].contains("expected_s"));
    wait["expected_s"] = 1200;
    EXPECT_EQ(state.observe(wait, 1)["acceptance"]["waiting"]["expected_s"], 1200);
    // Zero seconds left ends the wait, so the whole waiting entry goes away.
    wait["left_s"] = 0;
    EXPECT_FALSE(state.observe(wait, 1)["acceptance"].contains("waiting"));
    // Starts a wait again and leaves it running, so that the next step has one to clear.
    wait["left_s"] = 60;
    state.observe(wait, 1);
    step["step"] = "resend";
    step["steps_done"] = 6;
    EXPECT_FALSE(state.observe(step, 1)["acceptance"].contains("waiting"));
    step["step"] = "history";
    step["steps_done"] = 5;
    // Sends 150 verdicts, more than or as many as the list may hold, so the list must end exactly
    // at its cap.
    for (int i = 0; i < 150; ++i)
        state.observe({{"event", "acceptance_item"}, {"id", "frame.qn"}, {"verdict", "pass"}, {"required", true}}, 2);
    EXPECT_EQ(state.acceptance()["items"].size(), vantrel::platform::WebState::kAcceptanceItemsKept);
    EXPECT_EQ(state.acceptance()["items"][0]["verdict"], "pass");
    // The end of the run sets done whatever the outcome, here with accepted false. The steps jump
    // from the 6 last reported to the full 10, so the progress bar does not stop short.
    const Event done = state.observe({{"event", "acceptance_done"}, {"accepted", false}}, 3);
    EXPECT_EQ(done["acceptance"]["done"], true);
    EXPECT_EQ(done["acceptance"]["accepted"], false);
    EXPECT_EQ(done["acceptance"]["steps_done"], 10);
    // A new run starts afresh.
    step["step"] = "connect";
    step["steps_done"] = 0;
    // The first step with none done begins a new run, and the verdicts of the earlier one must be
    // gone.
    EXPECT_TRUE(state.observe(step, 4)["acceptance"]["items"].empty());
}

// The publisher must never wait for a slow reader. One that falls too far behind loses its backlog
// and gets a single "resync", which tells it to load the state anew.
TEST(WebFeed, AFullQueueDropsAndAsksForAResyncInsteadOfWaiting) {
    // Allows 2 readers with 3 queued messages each. The five messages below are therefore too many
    // for a reader that takes none.
    vantrel::platform::WebFeed feed(2, 3);
    auto slow = feed.subscribe();
    auto quick = feed.subscribe();
    ASSERT_TRUE(slow && quick);
    EXPECT_EQ(feed.subscribe(), nullptr) << "the cap on live connections";
    std::string message;
    for (int i = 0; i < 5; ++i) {
        feed.publish("m" + std::to_string(i));
        // This reader takes each message at once, so its queue never fills and it sees m0 to m4 in
        // order, untouched by the other's overflow. A wait of 0 returns without blocking.
        ASSERT_TRUE(feed.next(quick, std::chrono::milliseconds(0), message));
        EXPECT_EQ(message, "m" + std::to_string(i));
    }
    ASSERT_TRUE(feed.next(slow, std::chrono::milliseconds(0), message));
    EXPECT_EQ(message, "resync");
    EXPECT_FALSE(feed.next(slow, std::chrono::milliseconds(0), message)) << "the backlog went with the resync";
    // Leaving frees a place under the cap of 2, so the next subscription succeeds where the third
    // one failed before.
    feed.unsubscribe(slow);
    EXPECT_NE(feed.subscribe(), nullptr);
}

TEST(WebFeed, StopWakesAWaitingReader) {
    vantrel::platform::WebFeed feed;
    auto client = feed.subscribe();
    // The pause lets the main thread most likely reach its wait before the stop. If the stop came
    // first, next() would have to return false all the same.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        feed.stop();
    });
    std::string message;
    // The wait of an hour is far longer than a test may take, so a missed wake-up shows as a hang.
    EXPECT_FALSE(feed.next(client, std::chrono::hours(1), message));
    EXPECT_TRUE(feed.stopped());
    // Joined before the feed goes out of scope, since the thread holds a reference to it, and a
    // thread destroyed unjoined would end the program.
    stopper.join();
    EXPECT_EQ(feed.subscribe(), nullptr);
}

}  // namespace

namespace {

// One MN is one station across connections: the reconnected station takes
// over what the earlier connection showed, and the page is told to drop
// the earlier row; a stations file names it, and marks an MN it lacks.
TEST(WebState, OneMnIsOneStationAcrossConnections) {
    vantrel::platform::WebState state;
    vantrel::platform::StationsFile names;
    std::string error;
    ASSERT_TRUE(vantrel::platform::parse_stations_file("[MN1]\nname = 总排口\narea = 东区\nrtd_interval = 60\n",
                                                       "s.ini", names, error))
        << error;
    state.set_stations(names);
    state.observe(connect(1), 0);
    state.observe(frame_event(1, data_frame("2051", 5, "20260101120000001",
                                            "DataTime=20260101120000;w01018-Avg=40,w01018-Cou=1")),
                  0);
    state.observe(Event{{"event", "disconnect"}, {"station", 1}, {"reason", "closed"}, {"time", "t1"}}, 10);
    EXPECT_EQ(state.stations(10)[0]["gone_time"], "t1");
    state.observe(connect(8), 20);
    // The connect event of station 8 names no MN, so the two can be joined no earlier than this
    // first frame. The merged list holds the id 1, the row the page has to drop.
    const Event m = state.observe(
        frame_event(8, data_frame("2011", 5, "20260101120100001", "DataTime=20260101120100;w01018-Rtd=41")), 20);
    EXPECT_EQ(m["merged"], (Event{1}));
    const Event list = state.stations(20);
    ASSERT_EQ(list.size(), 1u) << list.dump();
    const Event& s = list[0];
    EXPECT_EQ(s["id"], 8);
    EXPECT_EQ(s["reconnects"], 1);
    EXPECT_EQ(s["name"], "总排口");
    EXPECT_EQ(s["area"], "东区");
    // One accepted frame came over each connection, and the count is carried over: 1 + 1 = 2.
    EXPECT_EQ(s["ok"], 2);
    EXPECT_TRUE(s["uploads"].contains("2051")) << "the minute upload of the first connection";
    EXPECT_EQ(s["uploads"]["2011"]["interval_s"], 60.0) << "the declared interval counts";
    EXPECT_EQ(factor_of(s, "w01018")["kinds"].size(), 2u) << "its minute and real-time points together";
    EXPECT_TRUE(m["station"]["factors"].size() >= 1u);

    // Another MN, not in the file, on a third connection: listed, marked.
    state.observe(connect(9), 30);
    state.observe(frame_event(9, upload("MN9", "DataTime=20260101120200;w01018-Rtd=1")), 30);
    const Event both = state.stations(30);
    // Station 9 stays a row of its own because its MN differs. The lookup falls back to false, so
    // a known station may simply lack the mark.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[1].value("unknown", false)) << both[1].dump();
    EXPECT_FALSE(both[0].value("unknown", false));
}

}  // namespace

namespace {

// Limits on the kinds a rule names turn values into events: opened by the
// first value past the limit, closed by the first back inside; a value the
// station flags as not valid is none; every change is handed on for the
// store once.
TEST(WebState, ExceedancesAreAlarmEvents) {
    vantrel::platform::WebState state;
    vantrel::platform::Limits limits;
    std::string error;
    ASSERT_TRUE(
        vantrel::platform::parse_limits(R"({"*": {"w01018": {"upper": 50, "kinds": ["hour"]}}})", limits, error));
    state.set_limits(limits);
    state.observe(connect(1), 0);
    // Hour by hour: 40 is inside, 60 opens the event at 02:00, 99 is skipped for its flag, 70 is
    // the peak, and 45 closes it at 05:00.
    const char* hours[] = {
        "DataTime=20260101010000;w01018-Avg=40,w01018-Flag=N", "DataTime=20260101020000;w01018-Avg=60,w01018-Flag=N",
        "DataTime=20260101030000;w01018-Avg=99,w01018-Flag=C",  // calibrating: not counted
        "DataTime=20260101040000;w01018-Avg=70,w01018-Flag=N", "DataTime=20260101050000;w01018-Avg=45,w01018-Flag=N"};
    int n = 0;
    for (const char* cp : hours) {
        // The counter gives the QN its 17th digit, so the five frames have different QNs.
        state.observe(frame_event(1, data_frame("2061", 4, "2026010100000000" + std::to_string(++n), cp)), 0);
    }
    // A value of 500 is far past 50, but it is real-time data and the rule names the hour kind, so
    // no event may open.
    state.observe(frame_event(1, data_frame("2011", 4, "20260101000000100", "DataTime=20260101050100;w01018-Rtd=500")),
                  0);
    const Event a = state.alarms(0);
    ASSERT_EQ(a["open"].size(), 0u) << "a real-time value is not what the rule is for";
    ASSERT_EQ(a["closed"].size(), 1u);
    const Event& e = a["closed"][0];
    EXPECT_EQ(e["mn"], "MN1");
    EXPECT_EQ(e["start"], *vantrel::common::data_time_ms("20260101020000"));
    EXPECT_EQ(e["end"], *vantrel::common::data_time_ms("20260101050000"));
    EXPECT_EQ(e["peak"], 70.0);
    // Counts 60 and 70. Had the flagged 99 been taken, this would be 3 and the peak 99.
    EXPECT_EQ(e["values"], 2);
    EXPECT_EQ(e["closing"], 45.0);
    // The event was opened, raised and closed since the last call, yet it comes out once, already
    // closed. Taking the changes empties the list, so a caller must store what it gets.
    const auto changes = state.take_alarm_changes();
    ASSERT_EQ(changes.size(), 1u) << "the newest state of each event";
    EXPECT_FALSE(changes[0].open());
    EXPECT_TRUE(state.take_alarm_changes().empty());

    // An acknowledgement needs a name, so the empty one is refused. The accepted one is a change
    // of its own and is handed on again for the store.
    EXPECT_FALSE(state.acknowledge_alarm(e["id"].get<std::int64_t>(), "", 5));
    EXPECT_TRUE(state.acknowledge_alarm(e["id"].get<std::int64_t>(), "王工", 5));
    EXPECT_EQ(state.alarms(0)["closed"][0]["acknowledged_by"], "王工");
    EXPECT_EQ(state.take_alarm_changes().size(), 1u);
}

}  // namespace

namespace {

// The frame log keeps what the platform sent beside what it received,
// each with its QN and its bytes for a decode.
TEST(WebState, TheFrameLogHoldsSentFramesToo) {
    vantrel::platform::WebState state;
    state.observe(connect(1), 0);
    const std::string bytes =
        vantrel::testsupport::valid_frame("QN=20260101120000001;ST=91;CN=9014;PW=123456;MN=MN1;Flag=4;CP=&&&&");
    // The event carries the bytes escaped as text, since a frame ends in CR LF. Unescaping the
    // logged copy must give back the same bytes, or a later decode would fail.
    const Event m = state.observe(
        Event{{"event", "sent"}, {"station", 1}, {"raw", vantrel::common::escape_bytes(bytes)}, {"time", "T1"}}, 0);
    EXPECT_EQ(m["type"], "frame");
    const Event frames = state.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["direction"], "sent");
    EXPECT_EQ(frames[0]["qn"], "20260101120000001");
    EXPECT_EQ(frames[0]["verdict"], "ok");
    EXPECT_EQ(vantrel::common::unescape_bytes(frames[0]["raw"]), bytes);
    EXPECT_EQ(state.stations()[0]["ok"], 0) << "a sent frame is not the station's";
}

}  // namespace

namespace {

// The stations file's stations no connection has named are listed apart
// until one does.
TEST(WebState, ListsTheFilesStationsNeverSeen) {
    vantrel::platform::WebState state;
    vantrel::platform::StationsFile names;
    std::string error;
    ASSERT_TRUE(vantrel::platform::parse_stations_file("[MN1]\nname = a\n[MN2]\nname = b\narea = 东区\n", "s.ini",
                                                       names, error))
        << error;
    state.set_stations(names);
    // Setting the file alone lists both stations. The frame naming MN1 then takes that one off the
    // list, and MN2 stays with its name and area.
    EXPECT_EQ(state.never_seen().size(), 2u);
    state.observe(connect(1), 0);
    state.observe(frame_event(1, data_frame("2011", 4, "20260101120000001", "DataTime=20260101120000;w01018-Rtd=1")),
                  0);
    const Event left = state.never_seen();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], (Event{{"mn", "MN2"}, {"name", "b"}, {"area", "东区"}}));
}

}  // namespace
