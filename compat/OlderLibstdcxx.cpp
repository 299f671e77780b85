// Linked into the plug-in only: the parts of the C++ runtime that the
// compiler's headers call but that the libstdc++ of older panel firmware does
// not export. The plug-in's version script keeps these copies local, so they
// serve the plug-in's own calls and nothing else.
#include <new>

#if defined(__GLIBCXX__) && defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 11
#include <bits/functexcept.h>

namespace std {

// GCC 11's std::allocator throws through this on an oversized request; the
// runtime exports it only from GLIBCXX_3.4.29 (GCC 11) on.
void __throw_bad_array_new_length() { throw bad_array_new_length(); }

}  // namespace std
#endif
