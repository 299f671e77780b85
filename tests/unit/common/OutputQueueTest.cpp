#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tools/common/OutputQueue.h"

namespace {

using std::chrono::milliseconds;
using vantrel::common::OutputQueue;
using vantrel::common::QueuedStreambuf;

// A pipe whose read end a thread drains to the end.
struct DrainedPipe {
    int fds[2] = {-1, -1};
    std::string read;
    std::thread reader;
    DrainedPipe() {
        EXPECT_EQ(::pipe(fds), 0);
        reader = std::thread([this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                read.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    // Everything read once the write end is closed.
    const std::string& all() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
        if (reader.joinable()) reader.join();
        return read;
    }
    ~DrainedPipe() {
        all();
        ::close(fds[0]);
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines pushed from several threads at once come out whole, each thread's in
// its order, and none is lost while the reader keeps up.
TEST(OutputQueue, WritesEveryLineWholeFromSeveralThreads) {
    DrainedPipe pipe;
    constexpr int kThreads = 4, kLines = 2000;
    {
        OutputQueue queue(pipe.fds[1], 1u << 20);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&queue, t] {
                for (int i = 0; i < kLines; ++i) {
                    const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                             std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
                    queue.push(line.data(), line.size());
                }
            });
        for (std::thread& w : writers) w.join();
        EXPECT_TRUE(queue.finish());
        EXPECT_EQ(queue.failure(), "");
    }
    std::map<int, int> next;  // thread -> its next line
    const std::vector<std::string> lines = lines_of(pipe.all());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        EXPECT_EQ(i, next[t]++) << line;
        EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            std::string(static_cast<std::size_t>(i % 97), 'x'));
    }
}

// A descriptor that fails every write (a full disk): every line is counted
// as lost, with the reason, and finish() says so.
TEST(OutputQueue, CountsWhatAFailedWriteLost) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    OutputQueue queue(full);
    for (int i = 0; i < 10; ++i) queue.push("line\n", 5);
    EXPECT_FALSE(queue.finish());
    queue.push("after the end\n", 14);  // counted too
    const std::string failure = queue.failure();
    EXPECT_NE(failure.find("11 lines (64 bytes) of standard output not written"), std::string::npos) << failure;
    EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
    ::close(full);
}

// A reader that takes nothing: pushes go on without blocking, what the full
// buffer cannot take is counted, and finish() gives up on the writer after
// its wait instead of waiting for the reader.
TEST(OutputQueue, AReaderThatTakesNothingHoldsNeitherPushNorFinish) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe smaller than the queue: the writer is left blocked in it.
    ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    const std::string line = std::string(999, 'y') + "\n";
    {
        OutputQueue queue(fds[1], 64u << 10);
        int pushed = 0;
        for (; pushed < 2000; ++pushed) queue.push(line.data(), line.size());  // 2 MB into a 64 KiB buffer
        EXPECT_FALSE(queue.finish(milliseconds(100), milliseconds(500)));
        const std::string failure = queue.failure();
        EXPECT_NE(failure.find("of standard output not written"), std::string::npos) << failure;
        EXPECT_NE(failure.find("the reader fell behind"), std::string::npos) << failure;
        EXPECT_NE(failure.find("the rest not taken by the reader at the end"), std::string::npos) << failure;
        // At most the pipe's 4 KiB went out; the rest is counted.
        unsigned long long lost = 0;
        ASSERT_EQ(std::sscanf(failure.c_str(), "%llu lines", &lost), 1) << failure;
        EXPECT_GE(lost, static_cast<unsigned long long>(pushed) - 4096 / line.size() - 1);
    }
    // The writer left behind is still blocked on the pipe: both ends stay
    // open until the test program ends, as a tool's do until it exits.
}

// The stream buffer hands over each flushed piece whole, also one larger
// than its own buffer.
TEST(OutputQueue, StreamPiecesArriveAsWritten) {
    DrainedPipe pipe;
    const std::string large(100000, 'z');
    {
        OutputQueue queue(pipe.fds[1]);
        QueuedStreambuf buffer(queue);
        std::ostream out(&buffer);
        out << "first " << 1 << '\n' << std::flush;
        out << large << '\n';
        out << "last" << std::endl;
        EXPECT_TRUE(out.good());
        out.flush();
        EXPECT_TRUE(queue.finish());
    }
    EXPECT_EQ(pipe.all(), "first 1\n" + large + "\nlast\n");
}

}  // namespace
