// The requests a platform sends to a station, by name, and the data segment
// of one: "NAME [KEY=VALUE ...]" where NAME is a request name below or a CN,
// KEY one of QN, ST, PW, MN, Flag overrides that header field, and every
// other KEY=VALUE goes into CP in the order given.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::platform {

// One parameter of a request's CP, for forms and for checking a line.
// kind: "int" or "number" (min..max), "time" (YYYYMMDDhhmmss), "text",
// "choice" (one of `choices`).
struct RequestParam {
    std::string name;
    std::string kind;
    double min = 0, max = 0;
    std::vector<std::string> choices;
    bool required = true;
};

struct RequestKind {
    const char* name;
    const char* cn;
    const char* meaning;
    const char* command_type;  // "request" (9011, data, 9012) or "notification" (one 9013)
    std::vector<RequestParam> params;
};

// Every request and notification the platform may send, by name, in CN order.
const std::vector<RequestKind>& request_kinds();
// The catalogue entry of a CN, or nullptr.
const RequestKind* request_kind(const std::string& cn);
// Whether a value is one the standard allows for the parameter; false with a
// reason otherwise. The catalogue does not refuse such a line (a platform may
// send it on purpose), this says what the station will make of it.
bool param_in_range(const RequestParam& param, const std::string& value, std::string& reason);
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

// What in a request lies outside the standard's ranges for its CN (one text
// per parameter, empty when all is within them).
std::vector<std::string> range_notes(const Request& request);
// Whether the parameters given for a request are what the standard allows:
// each required one given, each of its kind and range, none unknown but the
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

}  // namespace vantrel::platform
