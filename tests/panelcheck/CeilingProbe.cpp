// Test libraries for the ceiling check: each plants one import newer than a
// package may have, built with the plug-in's toolchain (see CMakeLists.txt).
#include <cstddef>

#if defined(PROBE_thread)
#include <thread>

// std::thread's start is GLIBCXX_3.4.22 (GCC 6).
extern "C" __attribute__((visibility("default"))) int probe_thread() {
    int ran = 0;
    std::thread worker([&ran] { ran = 1; });
    worker.join();
    return ran;
}
#endif

#if defined(PROBE_sized_delete)
// operator delete(void*, std::size_t) is CXXABI_1.3.9 (GCC 5).
extern "C" __attribute__((visibility("default"))) void probe_sized_delete(long* item) { delete item; }
#endif
