// Runs a test the way a host runtime with German screens would: under
// de_DE.UTF-8, whose decimal separator is a comma. The locale is built into
// the build tree and found through LOCPATH (the test runner sets it).
#pragma once

#include <locale.h>

#include <string>

namespace vantrel::testsupport {

class CommaLocale {
public:
    // setlocale(LC_ALL, ...) for the process, as a host does for its screens,
    // or uselocale for the calling thread only.
    enum class Scope { Process, Thread };

    explicit CommaLocale(Scope scope);
    // Back to the "C" locale, for the process or the thread.
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Empty when the locale is in force and prints 0.5 as "0,5"; otherwise
    // why not, for the test to fail with.
    const std::string& error() const { return _error; }

private:
    Scope _scope;
    locale_t _thread = static_cast<locale_t>(0);
    std::string _error;
};

}  // namespace vantrel::testsupport
