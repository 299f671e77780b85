// How the tools' commands end on their command line: CLI11 prints help or
// the error, and the command's exit code follows from it.
#pragma once

#include <CLI/CLI.hpp>

namespace vantrel::common {

// A command line that cannot be taken ends a command with this code.
constexpr int kBadCommandLine = 2;

// Parses argv into app: -1 when the command goes on, 0 after --help, and
// bad_code after any other error.
inline int parse_command_line(CLI::App& app, int argc, char** argv, int bad_code = kBadCommandLine) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : bad_code;
    }
    return -1;
}

}  // namespace vantrel::common
