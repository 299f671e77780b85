// Linked into the plug-in only, like OlderLibstdcxx.cpp, for the C library.
#if defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>

// libstdc++'s reference counting (the old string layout's copy-on-write
// strings) asks the C library whether the process is single-threaded, and
// glibc exports the answer only from GLIBC_2.32 on. The plug-in's own copy
// says "not single-threaded" for good, so its counts are always atomic:
// right in every process, and the plug-in runs a thread of its own anyway.
char __libc_single_threaded = 0;
#endif
#endif
