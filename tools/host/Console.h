// What the host shows: readable lines, or one JSON object per line.
// Thread-safe: the driver's receive thread and the link report here too.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "standin/testhost/InMemoryRtdb.h"

namespace hostrt {

class Console {
public:
    Console(std::ostream& out, std::ostream& err, bool json, bool allWrites);

    void Host(const std::string& call, long long result);
    void Command(const std::string& text, int result);
    // A database write: "#<n>" is channel n, any other key a variable.
    void Write(const std::string& key, const testhost::Value& value);
    void LinkWrite(const unsigned char* bytes, int length, bool ok);
    void Link(bool connected, const std::string& peer);
    void Collect(int result);
    void Info(const std::string& text);
    void Error(const std::string& message);
    void Stop(const std::string& reason);

private:
    void emit(const std::string& line);
    // False when the key already showed this value (and repeats are hidden).
    bool changed(const std::string& key, const std::string& shown);

    std::mutex m_mutex;
    std::ostream& m_out;
    std::ostream& m_err;
    const bool m_json;
    const bool m_allWrites;
    std::map<std::string, std::string> m_last;
    bool m_haveCollect = false;
    int m_lastCollect = 0;
};

}  // namespace hostrt
