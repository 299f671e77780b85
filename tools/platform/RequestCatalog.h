// The requests a platform sends to a station, by name, and the data segment
// of one: "NAME [KEY=VALUE ...]" where NAME is a request name below or a CN,
// KEY one of QN, ST, PW, MN, Flag overrides that header field, and every
// other KEY=VALUE goes into CP in the order given.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A parameter a request takes in CP, with what the standard allows of it.
struct RequestParam {
    std::string name;
    std::string kind; /* "int", "number", "time" (YYYYMMDDhhmmss), "text", "choice" */
    double min = 0, max = 0;
    std::vector<std::string> choices;
    bool required = true;
};

struct RequestKind {
    const char* name;
    const char* cn;
    const char* meaning;
    const char* type = "request";  // or "notification": answered by 9013 alone
    std::vector<RequestParam> params;
};

// Every request the simulator knows by name, in CN order.
const std::vector<RequestKind>& request_kinds();
// The name of a CN, or the CN itself when it has none.
std::string request_name(const std::string& cn);

// Who the request goes to: the station's own ST, PW and MN.
struct StationIdentity {
    std::string st = "32";
    std::string pw = "123456";
    std::string mn;
};

struct Request {
    std::string name;  // as known, or the CN
    std::string cn;
    std::string qn;                  // empty: a fresh one when sent
    std::string segment_without_qn;  // ST=...;CN=...;PW=...;MN=...;Flag=...;CP=&&...&&
};

// Parses a request line against the identity; false with a message for an
// unknown name, a malformed item or a missing parameter. Parameters a
// request needs but the line leaves out get defaults taken from `now`
// (SystemTime, and BeginTime/EndTime of history requests).
bool parse_request(const std::string& line, const StationIdentity& identity, std::chrono::system_clock::time_point now,
                   Request& out, std::string& error);

// Whether the parameters of a request are what the standard allows: each
// required one given, each one of its kind and range, none unknown but the
// header overrides (QN, ST, PW, MN, Flag). False with the reason.
bool check_request_params(const RequestKind& kind, const std::vector<std::pair<std::string, std::string>>& given,
                          std::string& error);
// The request of a name or CN, or null.
const RequestKind* find_request_kind(const std::string& name_or_cn);

// The whole data segment with its QN first.
std::string request_segment(const Request& request, const std::string& qn);

// Whether text can go into a data segment as it stands, as a key or a value:
// no ';', ',', '=', '&' or control character, which would cut the segment.
bool segment_safe(const std::string& text);

}  // namespace platform
