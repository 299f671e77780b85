/*
 * Turns a decoded segment into a list of readable warnings and changes nothing in it. The checks
 * append to one shared vector, so the list keeps their order: header fields first, then the CP
 * frame and bare items, then values, then names the code table lacks. The table decides what type
 * a value should have and whether a code exists; the time and number tests need no table and can
 * be called alone. An empty list means that no check found anything.
 */
#include "tools/common/FieldWarnings.h"

#include <algorithm>

#include <cstdlib>

namespace vantrel::common {

namespace {

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Cutting the digits out first keeps atoi from running on into the next part: in 20260131 the
// month at 4 is "01", not "0131". The caller has made sure that they are digits.
int number_at(const std::string& s, std::size_t pos, std::size_t len) { return std::atoi(s.substr(pos, len).c_str()); }

// month must be 1 to 12, as it indexes the table; is_real_time tests it first. 2000 is divisible
// by 400 and gives February 29 days, 1900 only by 100 and gives 28.
int days_in(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void check_qn(const Items& fields, std::vector<std::string>& out) {
    const std::string* qn = find_item(fields, "QN");
    if (!qn) {
        out.push_back("QN missing: the frame cannot be answered");
        return;
    }
    // The length is tested apart because is_real_time also takes 14 digits, the form without
    // milliseconds.
    if (qn->size() != 17 || !all_digits(*qn)) out.push_back("QN " + *qn + " is not yyyyMMddHHmmsszzz");
    else if (!is_real_time(*qn)) out.push_back("QN " + *qn + " is not a real time");
}

void check_mn(const Items& fields, std::vector<std::string>& out) {
    const std::string* mn = find_item(fields, "MN");
    if (!mn) out.push_back("MN missing: the station is not named");
    else if (mn->size() == 14) out.push_back("MN has 14 characters: an HJ/T 212-2005 frame (HJ 212-2017 has 24)");
    else if (mn->size() != 24) out.push_back("MN has " + std::to_string(mn->size()) + " characters, 24 expected");
}

void check_code(const Items& fields, const char* key, Kind kind, const CodeTable& codes,
                std::vector<std::string>& out) {
    const std::string* value = find_item(fields, key);
    if (!value) out.push_back(std::string(key) + " missing");
    else if (!codes.find(kind, *value)) out.push_back(std::string(key) + " " + *value + " unknown");
}

void check_flag(const DecodedSegment& s, std::vector<std::string>& out) {
    const std::string* flag = find_item(s.fields, "Flag");
    if (!flag) return;  // optional: no answer and no packet numbers asked for
    // The tests run left to right: more than three digits are refused before atoi could overflow
    // on them, and all_digits refuses an empty value and a sign.
    if (!all_digits(*flag) || flag->size() > 3 || std::atoi(flag->c_str()) > 255) {
        out.push_back("Flag " + *flag + " is not a number from 0 to 255");
        return;
    }
    const int bits = std::atoi(flag->c_str());
    // Flag 5 is binary 101: version 1, D clear. Flag 7 is 111: version 1 with D set, so PNUM and
    // PNO must both be there.
    const int version = bits >> 2;
    if (version == 0) out.push_back("Flag version 0: an HJ/T 212-2005 frame");
    else if (version > 2)
        out.push_back("Flag version " + std::to_string(version) + " unknown (1 is HJ 212-2017, 2 HJ 212-2025)");
    if ((bits & 2) != 0 && (!find_item(s.fields, "PNUM") || !find_item(s.fields, "PNO")))
        out.push_back("Flag bit D (packets) set without PNUM and PNO");
}

// Values whose kind the table knows: times, numbers and data flags.
void check_value(const std::string& key, const std::string& value, const CodeTable& codes,
                 std::vector<std::string>& out) {
    // A key with a suffix is judged by the suffix's type alone; when the table does not know the
    // suffix, type stays empty and no value check applies.
    const ItemName name = codes.describe(key);
    std::string type;
    if (name.suffix.empty()) {
        if (name.code_entry) type = name.code_entry->type;
    } else if (name.suffix_entry) {
        type = name.suffix_entry->type;
    }
    if (key == "QN" || key == "ST" || key == "CN" || key == "Flag") return;  // checked on their own
    if (type == "datetime" || type == "qn") {
        const std::size_t digits = type == "qn" ? 17 : 14;
        if (value.size() != digits || !is_real_time(value))
            out.push_back(key + " " + value + " is not a real time (" +
                          (digits == 17 ? "yyyyMMddHHmmsszzz" : "yyyyMMddHHmmss") + ")");
    } else if (type == "number") {
        if (!is_decimal_number(value)) out.push_back(key + " " + value + " is not a number");
    } else if (type == "flag") {
        if (!codes.find(Kind::Flag, value)) out.push_back(key + " " + value + " is not a known data flag");
    }
}

// A factor of a data upload whose code or field the code table does not
// know: a typing error in a station's configuration ("w01O18") shows
// nowhere else. A treatment device is numbered by the station (SB1, SB2).
bool data_upload(const Items& fields) {
    const std::string* cn = find_item(fields, "CN");
    return cn && (*cn == "2011" || *cn == "2021" || *cn == "2031" || *cn == "2041" || *cn == "2051" || *cn == "2061");
}

bool device_code(const std::string& code) {
    // Without the size test a bare "SB" would pass, since a search starting at its end finds no
    // wrong character.
    return code.size() > 2 && code.compare(0, 2, "SB") == 0 &&
           code.find_first_not_of("0123456789", 2) == std::string::npos;
}

void check_known(const std::string& key, const CodeTable& codes, std::vector<std::string>& seen,
                 std::vector<std::string>& out) {
    const ItemName name = codes.describe(key);
    if (name.suffix.empty()) return;
    // One finding per key, the code before the field; a device code counts as known, so for SB1
    // only the field can be named. Empty means nothing to report.
    const std::string what = !name.code_entry && !device_code(name.code) ? "code " + name.code
                             : !name.suffix_entry                        ? "field " + name.suffix
                                                                         : std::string();
    if (what.empty() || std::find(seen.begin(), seen.end(), what) != seen.end()) return;
    seen.push_back(what);
    out.push_back(what + " unknown to the code table (" + key + ")");
}

// An item written without '=' has been named already; its empty value is no
// value to check.
bool is_bare(const DecodedSegment& s, const std::pair<std::string, std::string>& item) {
    // An item written as "key=" also has an empty value but is no bare item, so its value is still
    // checked.
    if (!item.second.empty()) return false;
    for (const std::string& key : s.bare)
        if (key == item.first) return true;
    return false;
}

}  // namespace

bool is_real_time(const std::string& t) {
    if ((t.size() != 14 && t.size() != 17) || !all_digits(t)) return false;
    const int year = number_at(t, 0, 4), month = number_at(t, 4, 2), day = number_at(t, 6, 2);
    const int hour = number_at(t, 8, 2), minute = number_at(t, 10, 2), second = number_at(t, 12, 2);
    // The month has to be in range before days_in is called. With 17 digits the last three need no
    // test: 000 to 999 are all milliseconds.
    if (year < 1 || month < 1 || month > 12) return false;
    return day >= 1 && day <= days_in(year, month) && hour <= 23 && minute <= 59 && second <= 59;
}

bool is_decimal_number(const std::string& s) {
    // Passes "-0.5", "5." and ".5"; refuses "", "-" and "." for want of a digit, and "1e3" or
    // "1.2.3" at the first character that does not fit.
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digits = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    return digits;
}

std::vector<std::string> check_fields(const DecodedSegment& s, const CodeTable& codes) {
    std::vector<std::string> out;
    check_qn(s.fields, out);
    check_code(s.fields, "ST", Kind::St, codes, out);
    check_code(s.fields, "CN", Kind::Cn, codes, out);
    if (!find_item(s.fields, "PW")) out.push_back("PW missing");
    check_mn(s.fields, out);
    check_flag(s, out);
    if (!s.has_cp) out.push_back("no CP=&&...&& field");
    else if (!s.cp_terminated) out.push_back("CP not closed by &&");
    for (const std::string& key : s.bare) out.push_back("item " + key + " has no '='");
    for (const Items* items : {&s.fields, &s.cp})
        for (const auto& item : *items)
            if (!is_bare(s, item)) check_value(item.first, item.second, codes, out);
    // Said once per code or field, however many items carry it.
    std::vector<std::string> seen;
    if (data_upload(s.fields)) {
        for (const auto& item : s.cp) check_known(item.first, codes, seen, out);
    }
    return out;
}

}  // namespace vantrel::common
