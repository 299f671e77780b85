#include "tools/host/Console.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tools/common/Escape.h"

namespace hostrt {

namespace {

// Ordered, so that "event" comes first on every line.
using json = nlohmann::ordered_json;

std::string dump(const json& j) {
    // Received texts may hold GB18030 or broken bytes; never throw on them.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json value_json(const testhost::Value& v) {
    if (v.type == DT_INT) return v.i;
    if (v.type == DT_DOUBLE) return v.d;
    return v.s;
}

std::string value_text(const testhost::Value& v) {
    if (v.type == DT_INT) return std::to_string(v.i);
    if (v.type == DT_DOUBLE) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6g", v.d);
        return buf;
    }
    return "\"" + textescape::EscapeBytes(v.s) + "\"";
}

}  // namespace

Console::Console(std::ostream& out, std::ostream& err, bool json, bool allWrites)
    : m_out(out), m_err(err), m_json(json), m_allWrites(allWrites) {}

void Console::emit(const std::string& line) {
    m_out << line << '\n';
    m_out.flush();
}

bool Console::changed(const std::string& key, const std::string& shown) {
    auto it = m_last.find(key);
    if (it != m_last.end() && it->second == shown && !m_allWrites) return false;
    m_last[key] = shown;
    return true;
}

void Console::Host(const std::string& call, long long result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_json) emit(dump({{"event", "host"}, {"call", call}, {"result", result}}));
    else emit("[host] " + call + " -> " + std::to_string(result));
}

void Console::Command(const std::string& text, int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_json) emit(dump({{"event", "command"}, {"text", text}, {"result", result}}));
    else emit("[cmd] " + text + " -> " + std::to_string(result));
}

void Console::Write(const std::string& key, const testhost::Value& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string shown = value_text(value);
    if (!changed(key, shown)) return;
    const bool channel = !key.empty() && key[0] == '#';
    if (channel) {
        const int number = std::atoi(key.c_str() + 1);
        if (m_json) emit(dump({{"event", "channel"}, {"channel", number}, {"value", value_json(value)}}));
        else emit("[chan] " + std::to_string(number) + " = " + shown);
    } else {
        if (m_json) emit(dump({{"event", "var"}, {"name", key}, {"value", value_json(value)}}));
        else emit("[var] " + key + " = " + shown);
    }
}

void Console::LinkWrite(const unsigned char* bytes, int length, bool ok) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string text =
        textescape::EscapeBytes(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
    if (m_json) emit(dump({{"event", "write"}, {"bytes", text}, {"length", length}, {"ok", ok}}));
    else emit(std::string("[write] ") + (ok ? "" : "(failed) ") + text);
}

void Console::Link(bool connected, const std::string& peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const char* state = connected ? "connected" : "disconnected";
    if (m_json) emit(dump({{"event", "link"}, {"state", state}, {"peer", peer}}));
    else emit(std::string("[link] ") + state + " " + peer);
}

void Console::Collect(int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_haveCollect && m_lastCollect == result && !m_allWrites) return;
    m_haveCollect = true;
    m_lastCollect = result;
    if (m_json) emit(dump({{"event", "collect"}, {"result", result}}));
    else emit("[collect] " + std::to_string(result));
}

void Console::Info(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_json) emit(dump({{"event", "info"}, {"text", text}}));
    else emit(text);
}

void Console::Error(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_json) emit(dump({{"event", "error"}, {"message", message}}));
    m_err << "vantrel-host: " << message << '\n';
    m_err.flush();
}

void Console::Stop(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_json) emit(dump({{"event", "stop"}, {"reason", reason}}));
    else emit("[host] stopped (" + reason + ")");
}

}  // namespace hostrt
