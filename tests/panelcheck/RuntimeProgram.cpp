// A stand-in for a runtime program on a panel, for the panel checker's
// tests: it calls the C++ library's string operations, so its imports show
// which string layout it was built with (the build compiles it once with the
// plug-in's layout and once with the other).
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string text(argc > 0 ? argv[0] : "runtime");
    text.append(" started");
    std::printf("%s (%zu)\n", text.c_str(), text.find("started"));
    return 0;
}
