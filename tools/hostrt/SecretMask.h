// Keeps SM4 keys out of everything the host shows: console lines, --json
// lines, the log, error texts. Every output path of the Console passes its
// text here, so one set of rules decides what is a key:
// - the value of a secret variable (declared so in the project, or named
//   as the key of a SetKey command the host has run);
// - the first argument of SetKey(...) when it names no host variable (the
//   key itself, as the driver would take it);
// - the value of NewSK= (the platform's key setting) up to ; , & or a line end;
// - any key seen so far, wherever it turns up again (a script's print, an
//   error text), and its first characters at the end of a text that was cut.
// Not thread-safe: the Console calls it under its own lock.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::host {

struct Project;

class SecretMask {
public:
    // What is shown in place of a key.
    static constexpr const char* kHidden = "***";
    // Shorter values are hidden where their variable is shown, but not
    // searched for in other texts: that would mask ordinary words.
    static constexpr std::size_t kMinSearched = 8;
    // A key is 16 characters or 32 hex digits: a longer value is hidden where
    // a rule finds it, but not searched for (each search costs its length).
    static constexpr std::size_t kMaxSearched = 64;
    // Keys remembered for the search; the oldest goes first. A platform may
    // send a new key every day for years.
    static constexpr std::size_t kMaxRemembered = 64;
    // A text cut inside a key shows its first characters: this many or more
    // at the end of a text are hidden.
    static constexpr std::size_t kMinCutKey = 4;

    // The host variables: a SetKey argument naming none of them is a key.
    void set_variables(std::set<std::string> names) { _variables = std::move(names); }
    void declare(const std::string& name) { _secret.insert(name); }
    bool is_secret(const std::string& name) const { return _secret.count(name) != 0; }
    // A key: masked wherever it appears from now on.
    void remember(const std::string& value);
    // A device command about to run: the host variable a SetKey names as its
    // key becomes secret. Its name, or empty when there is none.
    std::string learn(const std::string& command);
    // The text with every key replaced by kHidden; the keys found in it are
    // remembered.
    std::string mask(const std::string& text);
    // Every string of a JSON event masked, and the value of every NewSK
    // member or {"key": "NewSK", "value": ...} item of a decoded frame.
    void mask(nlohmann::ordered_json& event);

private:
    using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) of the text
    // A key as a text may show it, with its prefix table: a search stays
    // linear in the text whatever a hostile script makes the key and the text.
    struct Form {
        std::string text;
        std::vector<std::size_t> border;  // border[i]: the longest proper border of text[0..i]
    };
    static Form form_of(std::string text);
    static void find_form(const Form& form, const std::string& text, std::vector<Span>& spans);
    // The keys the text gives itself (SetKey literals, NewSK values),
    // remembered; with spans, where they are.
    void find_keys(const std::string& text, std::vector<Span>* spans);
    void find_keys(const nlohmann::ordered_json& event);
    void mask_strings(nlohmann::ordered_json& event);

    std::set<std::string> _variables;
    std::set<std::string> _secret;
    std::deque<std::vector<Form>> _remembered;  // each key in the forms a text may show it
};

// The project's variables, the secret ones (declared so in the project or in
// its scripts' NAME.vars.json), and their initial values.
SecretMask secret_mask_of(const Project& project);

}  // namespace vantrel::host
