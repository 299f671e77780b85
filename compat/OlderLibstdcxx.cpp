// Linked into the plug-in only: the parts of the C++ runtime that the
// compiler's headers call but that the libstdc++ of older panel firmware does
// not export. The plug-in's version script keeps these copies local, so they
// serve the plug-in's own calls and nothing else. What they throw is of a
// class every libstdc++ has (GCC 4.4's, GLIBCXX_3.4/CXXABI_1.3).
#include <cstdarg>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#if defined(__GLIBCXX__)
// NOLINTNEXTLINE(cert-dcl58-cpp): the runtime's own names, which its headers call
namespace std {

// The bounds checks of GCC 4.9 and later (string::substr, vector::at, ...)
// report through this; the runtime exports it only from GLIBCXX_3.4.20 on.
// NOLINTNEXTLINE(cert-dcl50-cpp): the signature libstdc++ declares
void __throw_out_of_range_fmt(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    // The format is a literal at each caller in libstdc++'s headers; clang
    // does not carry their format attribute over to this definition.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A longer message is cut to the buffer; the exception goes out anyway.
    (void)std::vsnprintf(text, sizeof text, format, arguments);
#pragma GCC diagnostic pop
    va_end(arguments);
    throw out_of_range(std::string(text));
}

// GCC 11's std::allocator throws through this on an oversized request; the
// runtime exports it only from GLIBCXX_3.4.29 (GCC 11) on, and the class
// bad_array_new_length only from CXXABI_1.3.8 (GCC 4.9). Its base class
// bad_alloc is what the driver's handlers catch anyway.
void __throw_bad_array_new_length() { throw bad_alloc(); }

}  // namespace std
#endif
