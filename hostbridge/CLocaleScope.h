// HJ 212 numbers are written and read the "C" way ("12.5", never "12,5"),
// whatever locale the host runtime set for its own screens.
#pragma once

#include <locale.h>

namespace vantrel {

// The "C" locale, made once per process (glibc hands out its built-in one).
// Null only if the system could not make it; then nothing is switched.
inline locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Puts the calling thread under the "C" locale for the scope's life and
// then back under whatever it had. Per thread, unlike setlocale, which is
// process-wide and belongs to the host.
class CLocaleScope {
public:
    CLocaleScope()
        : m_previous(CLocale() != static_cast<locale_t>(0) ? uselocale(CLocale()) : static_cast<locale_t>(0)) {}
    ~CLocaleScope() {
        if (m_previous != static_cast<locale_t>(0)) uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;  // the thread's own locale, or LC_GLOBAL_LOCALE
};

}  // namespace vantrel
