#include "tools/platform/net/Server.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The simulator's stdin replaced by a pipe for the life of the test.
class PipedStdin {
public:
    PipedStdin() {
        _saved = ::dup(STDIN_FILENO);
        if (::pipe(_fds) == 0) ::dup2(_fds[0], STDIN_FILENO);
    }
    ~PipedStdin() {
        if (_writer.joinable()) _writer.join();
        ::dup2(_saved, STDIN_FILENO);
        ::close(_saved);
        ::close(_fds[0]);
    }
    bool ok() const { return _saved >= 0 && _fds[1] >= 0; }
    // Written on a thread: more than a pipe holds must not block the test.
    void write_and_close(std::string text) {
        _writer = std::thread([this, text = std::move(text)] {
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(_fds[1], text.data() + done, text.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(_fds[1]);
        });
    }

private:
    int _saved = -1;
    int _fds[2] = {-1, -1};
    std::thread _writer;
};

std::vector<nlohmann::json> events_of(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

int count_messages(const std::vector<nlohmann::json>& events, const std::string& message) {
    int n = 0;
    for (const auto& e : events)
        if (e.value("event", "") == "error" && e.value("message", "") == message) ++n;
    return n;
}

// An overlong typed line is dropped whole: its tail must not go out as a
// frame of its own, and the lines after it still count.
TEST(ServerStdin, DropsAnOverlongLineUpToItsEnd) {
    PipedStdin in;
    ASSERT_TRUE(in.ok());
    vantrel::platform::Options options;
    options.port = 0;
    options.json = true;
    options.read_stdin = true;
    std::ostringstream out;
    vantrel::platform::EventSink sink(out, true);
    asio::io_context io;
    vantrel::platform::Server server(io, options, sink, {});
    std::string error;
    ASSERT_TRUE(server.open(error)) << error;
    server.start();
    // With no station connected every line that makes a frame says so: one
    // for "ST=32", none for the tail of the long line; "@7" is the last line.
    in.write_and_close(std::string(200000, 'A') + "\nST=32\n@7 ST=32\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count_messages(events_of(out.str()), "no station 7") == 0 && std::chrono::steady_clock::now() < deadline)
        io.run_for(std::chrono::milliseconds(20));
    server.stop("test");
    io.run_for(std::chrono::milliseconds(20));
    const auto events = events_of(out.str());
    ASSERT_EQ(count_messages(events, "no station 7"), 1) << out.str();
    EXPECT_EQ(count_messages(events, "stdin line longer than 64 KiB dropped"), 1) << out.str();
    EXPECT_EQ(count_messages(events, "no station connected"), 1) << out.str();
}

}  // namespace
