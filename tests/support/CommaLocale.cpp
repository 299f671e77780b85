#include "tests/support/CommaLocale.h"

#include <cstdio>
#include <cstdlib>

namespace vantrel::testsupport {

namespace {
const char kName[] = "de_DE.UTF-8";
}  // namespace

CommaLocale::CommaLocale(Scope scope) : _scope(scope) {
    const char* path = std::getenv("LOCPATH");
    const std::string where = path ? path : "(LOCPATH not set: run the test through ctest)";
    if (setlocale(LC_ALL, kName) == nullptr) {
        _error = std::string("setlocale failed for ") + kName + " in " + where;
        return;
    }
    if (_scope == Scope::Thread) {
        // A copy of the process locale once set, rather than newlocale, which
        // loses the search path it builds from LOCPATH (LeakSanitizer sees it).
        _thread = duplocale(LC_GLOBAL_LOCALE);
        setlocale(LC_ALL, "C");
        if (_thread == static_cast<locale_t>(0)) {
            _error = "duplocale failed";
            return;
        }
        uselocale(_thread);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    if (std::string(text) != "0,5") _error = std::string(kName) + " prints 0.5 as " + text;
}

CommaLocale::~CommaLocale() {
    if (_scope == Scope::Process) {
        setlocale(LC_ALL, "C");
    } else if (_thread != static_cast<locale_t>(0)) {
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(_thread);
    }
}

}  // namespace vantrel::testsupport
