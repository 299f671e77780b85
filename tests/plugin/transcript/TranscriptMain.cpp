// Runs the fixed transcript run against a built plug-in, loaded with dlopen
// from the path given, and prints the transcript, or (--expect FILE)
// compares it byte for byte with a recorded one: the plug-in without a key
// must send and answer exactly what the recording's plug-in did.
//
//   plugin_transcript PLUGIN                        the transcript on stdout
//   plugin_transcript PLUGIN --expect FILE [--actual FILE]
//                                                   0 when equal; else the
//                                                   first differing line, and
//                                                   the transcript in --actual
#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/plugin/transcript/TranscriptRun.h"
#include "tests/support/PublicFrames.h"

namespace {

bool load(const char* path, transcript::PluginExports& out) {
    // Never closed: a receive thread of a failed run may outlive main.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "plugin_transcript: cannot load %s: %s\n", path, dlerror());
        return false;
    }
    out.create = reinterpret_cast<CreateDeviceCtrlFn>(dlsym(lib, "CreateDeviceCtrl"));
    out.version = reinterpret_cast<GetInterfaceVersionFn>(dlsym(lib, "GetInterfaceVersion"));
    out.destroy = reinterpret_cast<DestroyDeviceCtrlFn>(dlsym(lib, "DestroyDeviceCtrl"));
    if (!out.create || !out.version || !out.destroy) {
        std::fprintf(stderr, "plugin_transcript: missing exports in %s\n", path);
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string line_at(const std::string& text, std::size_t at, std::size_t& next) {
    const std::size_t end = text.find('\n', at);
    next = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, (end == std::string::npos ? text.size() : end) - at);
    if (line.size() > 400) line = line.substr(0, 400) + " [...]";
    return line;
}

// The first line where the two differ, both versions of it.
void report_difference(const std::string& expected, const std::string& actual) {
    std::size_t e = 0;
    std::size_t a = 0;
    for (int number = 1;; ++number) {
        if (e >= expected.size() && a >= actual.size()) return;
        std::size_t e_next = 0;
        std::size_t a_next = 0;
        const std::string e_line = line_at(expected, e, e_next);
        const std::string a_line = line_at(actual, a, a_next);
        if (e_line != a_line || (e >= expected.size()) != (a >= actual.size())) {
            std::fprintf(stderr, "first difference at line %d\n  recorded: %s\n  this run: %s\n", number,
                         e >= expected.size() ? "(end of file)" : e_line.c_str(),
                         a >= actual.size() ? "(end of file)" : a_line.c_str());
            return;
        }
        e = e_next;
        a = a_next;
    }
}

int run(int argc, char** argv) {
    if (argc != 2 && argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: plugin_transcript PLUGIN [--expect FILE [--actual FILE]]\n");
        return 2;
    }
    std::string expect_path;
    std::string actual_path;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--expect") expect_path = argv[i + 1];
        else if (option == "--actual") actual_path = argv[i + 1];
        else {
            std::fprintf(stderr, "plugin_transcript: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string expected;
    if (!expect_path.empty() && !read_file(expect_path, expected)) {
        std::fprintf(stderr, "plugin_transcript: cannot read %s\n", expect_path.c_str());
        return 2;
    }

    transcript::PluginExports plugin;
    if (!load(argv[1], plugin)) return 2;
    std::string text;
    std::string error;
    const bool finished = transcript::run_transcript(plugin, vantrel::testsupport::load_public_frames(), text, error);
    if (!finished) std::fprintf(stderr, "plugin_transcript: %s\n", error.c_str());

    if (expect_path.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return finished ? 0 : 1;
    }
    if (!actual_path.empty()) {
        std::ofstream out(actual_path, std::ios::binary);
        out << text;
    }
    if (finished && text == expected) {
        std::printf("transcript equals the recording: %zu bytes\n", text.size());
        return 0;
    }
    report_difference(expected, text);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plugin_transcript: %s\n", e.what());
        return 2;
    }
}
