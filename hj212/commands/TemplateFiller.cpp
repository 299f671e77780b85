#include "hj212/commands/TemplateFiller.h"

#include <vector>

#include "hj212/commands/CommandHost.h"
#include "hj212/commands/Hj212System.h"
#include "hj212/commands/Split.h"
#include "hj212/frame/StdPrintf.h"
#include "hostbridge/DevServer.h"

namespace HJ {

namespace {

struct Entry {
    std::string key;
    std::string name;
    std::string value;  // looked up up front for entries with a key
};

}  // namespace

std::string fill_template(const std::string& text, const TemplateLookup& lookup) {
    const std::vector<std::string> items = split(text, ",;");
    if (items.empty()) return std::string();

    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (const std::string& item : items) {
        const std::vector<std::string> parts = split(item, "=");
        if (parts.empty()) continue;  // blanks or "=" only: no name to fill in
        Entry entry;
        if (parts.size() == 2) {
            entry.key = parts[0];
            entry.name = parts[1];
        } else {
            entry.name = parts[0];  // parts beyond the first are left as they stand
        }
        entries.push_back(std::move(entry));
    }
    // Values of keyed entries are read before the first replacement.
    for (Entry& entry : entries)
        if (!entry.key.empty()) entry.value = lookup(entry.name);

    // Searches only ever start past the last replacement, so the text before
    // the search position is final: it is built up in out, and the rest of
    // the work text is always the template from src on. That keeps the
    // filler linear in the template's size.
    std::string out;
    out.reserve(text.size());
    std::size_t src = 0;
    auto copy_to = [&](std::size_t end) {
        out.append(text, src, end - src);
        src = end;
    };
    for (const Entry& entry : entries) {
        std::size_t name_at;
        const std::string* value;
        std::string looked_up;
        if (!entry.key.empty()) {
            const std::size_t key_at = text.find(entry.key, src);
            if (key_at == std::string::npos) continue;
            name_at = text.find(entry.name, key_at + entry.key.size());
            if (name_at == std::string::npos) {
                copy_to(key_at);
                continue;
            }
            value = &entry.value;
        } else {
            name_at = text.find(entry.name, src);
            if (name_at == std::string::npos) continue;
            looked_up = lookup(entry.name);
            value = &looked_up;
        }
        copy_to(name_at);
        out += *value;
        src += entry.name.size();
    }
    copy_to(text.size());
    return out;
}

std::string template_value(TAVO_DATA& data, const std::string& name) {
    const CString cname(name.c_str());
    CString text;
    if (CDevServer::SvrGetParaValue(data, cname, text) != 0) return static_cast<const char*>(text);
    double number = 0.0;
    CDevServer::SvrGetParaValue(data, cname, number);
    // Formatted here rather than by the class library's Format, so that the
    // host's locale cannot turn the point into a comma (a field separator).
    text = fixed_text(number).c_str();
    text.TrimRight('0');
    text.TrimRight('.');
    return static_cast<const char*>(text);
}

std::string HJ212_system::_write_make_frame(const std::string& text) {
    TAVO_DATA& host = command_host(_host_data);
    return fill_template(text, [&host](const std::string& name) { return template_value(host, name); });
}

}  // namespace HJ
