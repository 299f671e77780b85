#include "tools/hostrt/SecretMask.h"

#include <algorithm>

#include "tools/common/Escape.h"
#include "tools/common/TextDecode.h"
#include "tools/hostrt/ProjectFile.h"
#include "tools/hostrt/ScriptCheck.h"

namespace vantrel::host {

namespace {

using Json = nlohmann::ordered_json;
using Span = std::pair<std::size_t, std::size_t>;

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_new_sk(const std::string& name) { return lower(name) == "newsk"; }

// The driver trims blanks (0x20 only) around a command's name and arguments.
Span trimmed(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return {begin, end};
}

// The key argument of the SetKey whose "(" is at `open`, cut as the driver
// cuts it: up to the first ")", pieces between commas, empty pieces
// dropped, blanks trimmed. An empty span when there is none.
Span key_argument(const std::string& text, std::size_t open) {
    const std::size_t close = std::min(text.find(')', open + 1), text.size());
    for (std::size_t at = open + 1; at < close;) {
        const std::size_t comma = std::min(text.find(',', at), close);
        if (comma > at) return trimmed(text, at, comma);
        at = comma + 1;
    }
    return {close, close};
}

// Where the value of each NewSK= ends: the CP's separators, or the frame's end.
bool ends_new_sk(char c) { return c == ';' || c == ',' || c == '&' || c == '\r' || c == '\n'; }

}  // namespace

SecretMask::Form SecretMask::form_of(std::string text) {
    Form form{std::move(text), {}};
    form.border.assign(form.text.size(), 0);
    for (std::size_t i = 1, k = 0; i < form.text.size(); ++i) {
        while (k > 0 && form.text[i] != form.text[k]) k = form.border[k - 1];
        if (form.text[i] == form.text[k]) ++k;
        form.border[i] = k;
    }
    return form;
}

void SecretMask::find_form(const Form& form, const std::string& text, std::vector<Span>& spans) {
    const std::string& key = form.text;
    std::size_t k = 0;  // characters of the key matched so far
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != key[k]) k = form.border[k - 1];
        if (text[i] == key[k]) ++k;
        if (k == key.size()) {
            spans.push_back({i + 1 - k, i + 1});
            k = form.border[k - 1];
        }
    }
    // What is left matched at the end: a text cut inside the key.
    if (k >= kMinCutKey) spans.push_back({text.size() - k, text.size()});
}

void SecretMask::remember(const std::string& value) {
    if (value.size() < kMinSearched || value.size() > kMaxSearched) return;
    for (const std::vector<Form>& forms : _remembered)
        if (forms.front().text == value) return;
    // As the console may show it: the bytes, C-escaped ("bytes", "raw"), decoded.
    std::vector<Form> forms{form_of(value)};
    for (std::string shown : {common::escape_bytes(value), common::display_text(value)}) {
        bool known = false;
        for (const Form& form : forms) known = known || form.text == shown;
        if (!known) forms.push_back(form_of(std::move(shown)));
    }
    if (_remembered.size() >= kMaxRemembered) _remembered.pop_front();
    _remembered.push_back(std::move(forms));
}

std::string SecretMask::learn(const std::string& command) {
    const std::size_t open = command.find('(');
    if (open == std::string::npos) return std::string();
    const Span name = trimmed(command, 0, open);
    if (lower(command.substr(name.first, name.second - name.first)) != "setkey") return std::string();
    const Span arg = key_argument(command, open);
    const std::string key = command.substr(arg.first, arg.second - arg.first);
    if (_variables.count(key) == 0) {
        remember(key);
        return std::string();
    }
    declare(key);
    return key;
}

void SecretMask::find_keys(const std::string& text, std::vector<Span>* spans) {
    const std::string low = lower(text);
    // Each search goes on after what the last one took, so that a text made
    // of "SetKey(" or "NewSK=" many times over is read once, not once each.
    for (std::size_t at = low.find("setkey"); at != std::string::npos; at = low.find("setkey", at)) {
        std::size_t open = at + 6;
        while (open < text.size() && text[open] == ' ') ++open;
        at = open;
        if (open >= text.size() || text[open] != '(') continue;
        const Span arg = key_argument(text, open);
        at = std::max(at, arg.second);
        const std::string key = text.substr(arg.first, arg.second - arg.first);
        if (key.empty() || _variables.count(key) != 0) continue;
        remember(key);
        if (spans) spans->push_back(arg);
    }
    for (std::size_t at = low.find("newsk"); at != std::string::npos; at = low.find("newsk", at)) {
        std::size_t begin = at + 5;
        while (begin < text.size() && text[begin] == ' ') ++begin;
        at = begin;
        if (begin >= text.size() || text[begin] != '=') continue;
        ++begin;
        while (begin < text.size() && text[begin] == ' ') ++begin;
        std::size_t end = begin;
        while (end < text.size() && !ends_new_sk(text[end])) ++end;
        at = end;
        if (end == begin) continue;
        remember(text.substr(begin, end - begin));
        if (spans) spans->push_back({begin, end});
    }
}

std::string SecretMask::mask(const std::string& text) {
    std::vector<Span> spans;
    find_keys(text, &spans);
    for (const std::vector<Form>& forms : _remembered)
        for (const Form& form : forms) find_form(form, text, spans);
    if (spans.empty()) return text;
    std::sort(spans.begin(), spans.end());
    std::string out;
    std::size_t done = 0;
    bool hiding = false;
    for (const Span& span : spans) {
        // Keys that overlap or touch are hidden as one.
        if (hiding && span.first <= done) {
            done = std::max(done, span.second);
            continue;
        }
        out.append(text, done, span.first - done);
        out += kHidden;
        done = span.second;
        hiding = true;
    }
    out.append(text, done, std::string::npos);
    return out;
}

void SecretMask::find_keys(const Json& event) {
    if (event.is_string()) {
        find_keys(event.get_ref<const std::string&>(), nullptr);
        return;
    }
    if (event.is_object()) {
        for (auto it = event.begin(); it != event.end(); ++it)
            if (is_new_sk(it.key()) && it.value().is_string()) remember(it.value().get<std::string>());
        const auto key = event.find("key");
        const auto value = event.find("value");
        if (key != event.end() && key->is_string() && is_new_sk(key->get<std::string>()) && value != event.end() &&
            value->is_string())
            remember(value->get<std::string>());
    }
    if (event.is_structured())
        for (const Json& member : event) find_keys(member);
}

void SecretMask::mask_strings(Json& event) {
    if (event.is_string()) {
        event = mask(event.get_ref<const std::string&>());
        return;
    }
    if (event.is_object()) {
        const auto key = event.find("key");
        const bool item = key != event.end() && key->is_string() && is_new_sk(key->get<std::string>());
        for (auto it = event.begin(); it != event.end(); ++it) {
            const bool hidden = is_new_sk(it.key()) || (item && it.key() == "value");
            if (hidden && it.value().is_string() && !it.value().get_ref<const std::string&>().empty())
                it.value() = kHidden;
            else mask_strings(it.value());
        }
        return;
    }
    if (event.is_array())
        for (Json& member : event) mask_strings(member);
}

void SecretMask::mask(Json& event) {
    // Keys first, so that one found late in the event is hidden in its
    // earlier members too.
    find_keys(event);
    mask_strings(event);
}

SecretMask secret_mask_of(const Project& project) {
    SecretMask secrets;
    std::set<std::string> names;
    for (const Variable& v : project.variables) {
        names.insert(v.name);
        if (!v.secret) continue;
        secrets.declare(v.name);
        if (v.type == DT_STRING) secrets.remember(v.text_value);
        else secrets.remember(v.type == DT_INT ? std::to_string(v.int_value) : std::to_string(v.double_value));
    }
    // What the scripts declare (NAME.vars.json) counts too: a library that
    // declares its key secret keeps it so in a project pasted without it.
    if (!project.lua_script.empty()) {
        for (const ScriptFacts::Needed& need : read_script(project.lua_script, project.script_path).needs) {
            const auto secret = need.decl.find("secret");
            if (secret == need.decl.end() || !secret->is_boolean() || !secret->get<bool>()) continue;
            secrets.declare(need.decl.at("name").get<std::string>());
            // The check's paste snippet quotes the declaration's value.
            const auto value = need.decl.find("value");
            if (value != need.decl.end() && value->is_string()) secrets.remember(value->get<std::string>());
        }
    }
    secrets.set_variables(std::move(names));
    return secrets;
}

}  // namespace vantrel::host
