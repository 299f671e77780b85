/*
 * Declares the simulator's command line with CLI11 and binds each option to a field of the
 * caller's Options. Ranges, header values and the replay file are checked during parsing, so a bad
 * value ends the program's start with an exit code instead of reaching the network code. Free text
 * such as request lines and garbage bytes is stored as typed, without a check here.
 */
#include "tools/platform/cli/ParseOptions.h"

#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include "tools/common/FiniteNumber.h"
#include "tools/platform/dialogue/RequestCatalog.h"

namespace vantrel::platform {

namespace {

// A header value goes into every request as it stands: it must not cut the
// data segment.
const CLI::Validator kFieldValue(
    [](std::string& v) {
        // CLI11 takes an empty string as acceptance and other text as the error to show.
        return segment_safe(v) ? std::string() : std::string("must not hold ; , = & or control characters");
    },
    "FIELD");

}  // namespace

// The options object must hold its defaults on entry: capture_default_str() copies the current
// values into the help text, and an option left out keeps its field as it was.
int parse_options(int argc, char** argv, Options& o) {
    CLI::App app{"HJ 212 monitoring-platform simulator: stations connect to it over TCP"};
    // The subcommands are only listed in the help; this parser defines none of them.
    app.footer(
        "Subcommands (each with --help):\n"
        "  decode [FILE]               decode pasted frames or data segments: verdict, fields, items, warnings\n"
        "  export --db FILE --csv DIR  write the items of a store (--db) as CSV files, one per station and code\n"
        "  report --db FILE --mn MN --day YYYY-MM-DD | --month YYYY-MM --out DIR\n"
        "                              a station's daily or monthly report: HTML, CSV and an A4 PDF\n"
        "  acceptance --profile FILE --report DIR\n"
        "                              judge a station against an acceptance profile, with a report");
    app.add_option("--listen", o.listen, "Address to listen on")->capture_default_str();
    app.add_option("--port", o.port, "Port; 0 picks a free one")->check(CLI::Range(0, 65535))->capture_default_str();
    app.add_flag("--json", o.json, "One JSON object per line on stdout");
    app.add_option("--log", o.log, "Append the JSON events to this file as well");
    // The upper bound, 1e7 seconds, is about 115 days.
    app.add_option("--duration", o.duration, "Stop after this many seconds (0 = until a signal)")
        ->check(common::finite_range(0.0, 1e7));
    app.add_option("--max-stations", o.max_stations, "Connections served at once")->check(CLI::Range(1, 60000));
    app.add_option("--threads", o.threads,
                   "Network threads the stations are spread over (0 = one per 2,500 of --max-stations, at most the "
                   "cores and 8)")
        ->check(CLI::Range(0, 64))
        ->capture_default_str();
    // This limit is about silence, the next about progress: a station that keeps sending bytes
    // without completing a frame is not silent, so it takes the frame time-out to close it.
    app.add_option("--idle-timeout", o.idle_timeout,
                   "Close a station that sent nothing for this many seconds (0 = never)")
        ->check(common::finite_range(0.0, 1e7))
        ->capture_default_str();
    app.add_option("--frame-timeout", o.frame_timeout,
                   "Close a station whose bytes make no complete frame within this many seconds (0 = never)")
        ->check(common::finite_range(0.0, 1e7))
        ->capture_default_str();
    app.add_option("--max-events", o.max_events, "Events shown per station and second; the rest are counted (0 = all)")
        ->check(CLI::Range(0, 100000000))
        ->capture_default_str();
    app.add_option("--send", o.send, "A line to send to each station when it connects (repeatable)");
    app.add_option("--send-file", o.send_file, "File of lines to send to each station when it connects");
    // A period of zero is refused, as it would leave the timer no pause between rounds; the upper
    // bound is one day.
    app.add_option("--every", o.every_ms, "Send the lines again every MS milliseconds")->check(CLI::Range(1, 86400000));
    app.add_option("--rounds", o.rounds, "Timer rounds (0 = no limit)")->check(CLI::Range(0, 1000000000));
    app.add_flag("--stdin", o.read_stdin, "Send lines typed on stdin ('@ID LINE' for one station)");
    app.add_flag("--ack", o.ack,
                 "Answer what a platform answers: 9014 to uploads, 9013 to notifications, the time to 1013");
    app.add_option("--request", o.requests, "A request to each station when it connects, e.g. 'set-time' (repeatable)");
    app.add_option("--request-file", o.request_file, "File of requests to each station when it connects");
    // Zero is not allowed as "no limit": an exchange's deadline is its sending time plus the
    // time-out, so it would expire at once.
    app.add_option("--timeout", o.timeout, "Seconds a station has for each answer")
        ->check(common::finite_range(0.01, 3600.0));
    // The first sending is not counted: with 2, a request goes out up to 3 times. Dialogue resends
    // only while no 9011 has come; after that a time-out ends the exchange.
    app.add_option("--retries", o.retries, "Resends of an unanswered request")->check(CLI::Range(0, 100));
    // Dialogue counts the gap from the end of one exchange to the start of the next, not between
    // resends.
    app.add_option("--request-gap", o.request_gap_ms, "Pause between exchanges, ms")->check(CLI::Range(0, 600000));
    // PW and MN are checked because a separator inside either would start a new field in every
    // request built with it.
    app.add_option("--pw", o.pw, "PW of the requests (default: the station's own)")->check(kFieldValue);
    app.add_option("--mn", o.mn, "MN of the requests (default: the station's own)")->check(kFieldValue);
    // Dialogue counts these for each station by itself and leaves out 9014 only; a notification
    // still gets its 9013.
    app.add_option("--drop-acks", o.drop_acks, "Leave out the first N data replies (9014)")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--db", o.db, "Keep every frame and exchange in this SQLite file (created on first use)");
    app.add_option("--keep-days", o.keep_days, "Drop stored frames older than this many days (0 = keep)")
        ->check(common::finite_range(0.0, 1e5));
    // The LL suffixes make the range 64 bits wide; the upper bound of 10^12 does not fit an int.
    app.add_option("--max-rows", o.max_rows, "Keep at most this many stored frames (0 = no cap)")
        ->check(CLI::Range(0LL, 1000000000000LL));
    app.add_option("--db-max-mib", o.db_max_mib,
                   "Let the store file grow to this many MiB at most; uploads it cannot take are not acknowledged "
                   "(0 = as far as the disk allows)")
        ->check(CLI::Range(0, 1000000));
    // Starts at 1, so unlike the file size above it has no zero that lifts the limit.
    app.add_option("--db-queue-mib", o.db_queue_mib,
                   "Memory the frames waiting for the store may hold; frames past it are dropped and reported")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    // Zero is a real choice here, a free port, so it cannot stand for "no web view".
    app.add_option("--web", o.web_port, "Serve the web view on this port (0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--web-address", o.web_address, "Address the web view listens on")->capture_default_str();
    app.add_option(
        "--limits", o.limits,
        "JSON file of factor limits for the web view: {\"*\" or MN: {factor: {\"upper\": N, \"lower\": N}}}");
    app.add_option("--stations", o.stations,
                   "The stations file (MN, name, ST, area, intervals) the web view names its stations from");
    // A missing file or a directory is refused while parsing, before any station can connect.
    app.add_option("--replay", o.replay, "Play the frames of this capture file or stored run to each station")
        ->check(CLI::ExistingFile);
    // Zero is a special case, not a standstill: at 4 a pause of 10 s takes 2.5 s, at 0 there is no
    // pause.
    app.add_option("--replay-speed", o.replay_speed,
                   "1 = the original pace, N = N times faster, 0 = as fast as possible")
        ->check(common::finite_range(0.0, 1e6))
        ->capture_default_str();
    app.add_option("--chunk", o.chunk, "Write each frame in pieces of N bytes")->check(CLI::Range(0, 1 << 20));
    app.add_option("--chunk-delay", o.chunk_delay_ms, "Pause between pieces, ms")->check(CLI::Range(0, 600000));
    app.add_option("--delay", o.delay_ms, "Pause before each frame, ms")->check(CLI::Range(0, 600000));
    app.add_option("--garbage", o.garbage, "Bytes written before each frame (C escapes)");
    // N is the total number of writes, so 1 is the normal case and 0 is refused.
    app.add_option("--flood", o.flood, "Write each frame N times")->check(CLI::Range(1, 100000));
    // The three faults are separate flags and can be combined in one run.
    app.add_flag("--bad-crc", o.faults.bad_crc, "Wrong CRC field in built frames");
    app.add_flag("--bad-length", o.faults.bad_length, "Length field one too large in built frames");
    app.add_flag("--lower-crc", o.faults.lower_crc, "CRC in lower-case digits in built frames");
    // The fields are written only in this call; the lines above just bind them.
    return common::parse_command_line(app, argc, argv);
}

}  // namespace vantrel::platform
