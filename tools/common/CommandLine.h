// How the tools' commands end on their command line: CLI11 prints help or
// the error, and the command's exit code follows from it.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace vantrel::common {

// A command line that cannot be taken ends a command with this code.
constexpr int kBadCommandLine = 2;

// Digits with an optional leading '-' and an optional fraction. CLI11 also
// reads 0x10, 0b1, 1e3 and +5, which a typo ("--timeout 0x10" for 10) turns
// into a value nobody meant.
inline bool is_option_number(const std::string& text) {
    std::size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at > from;
    };
    if (!digits()) return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits()) return false;
    }
    return at == text.size();
}

inline CLI::Validator option_number_check() {
    return CLI::Validator(
        [](std::string& text) { return is_option_number(text) ? std::string() : "not a decimal number: " + text; },
        std::string());
}

// Every numeric option of app and its subcommands takes decimal numbers
// only. Added after the options' own checks, whose messages come first.
inline void numbers_in_decimal(CLI::App& app) {
    for (CLI::Option* option : app.get_options()) {
        const std::string type = option->get_type_name();
        const bool numeric = type.rfind("INT", 0) == 0 || type.rfind("UINT", 0) == 0 || type.rfind("FLOAT", 0) == 0;
        if (numeric && option->get_type_size() > 0) option->check(option_number_check());
    }
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) numbers_in_decimal(*sub);
}

// Parses argv into app: -1 when the command goes on, 0 after --help, and
// bad_code after any other error.
inline int parse_command_line(CLI::App& app, int argc, char** argv, int bad_code = kBadCommandLine) {
    numbers_in_decimal(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : bad_code;
    }
    return -1;
}

}  // namespace vantrel::common
