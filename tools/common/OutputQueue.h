// Standard output that cannot hold a tool: what is written goes into a
// bounded buffer, and a thread of its own writes it to the descriptor. A
// reader that stops reading blocks that thread only; a stop does not wait
// for it. Whatever could not be written (the buffer was full, or a write
// failed) is counted, for the tool to say at its end and exit non-zero.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace vantrel::common {

class OutputQueue {
public:
    // Bytes held for the writer at most; past them a piece is dropped whole.
    // Enough for a burst of a flood; a reader that keeps up never meets it.
    static constexpr std::size_t kDefaultCapacity = 4u << 20;

    explicit OutputQueue(int fd, std::size_t capacity = kDefaultCapacity);
    ~OutputQueue();  // finish() with its default waits
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Never blocks on the descriptor; safe from several threads.
    void push(const char* data, std::size_t size);
    // Waits until everything pushed is written, but no longer than `stalled`
    // without a byte going out nor `at_most` in all; what is still held then
    // is counted as lost and the writer is left behind. Later pushes are
    // counted as lost. True when every byte was written.
    bool finish(std::chrono::milliseconds stalled = std::chrono::milliseconds(1000),
                std::chrono::milliseconds at_most = std::chrono::milliseconds(3000));
    // Empty while nothing was lost; else what and why, for stderr.
    std::string failure() const;

private:
    struct State;
    std::shared_ptr<State> _state;  // shared with the writer, which may outlive this
};

// A stream buffer that hands each flushed piece (a line, as the tools flush
// them) to an OutputQueue.
class QueuedStreambuf : public std::streambuf {
public:
    explicit QueuedStreambuf(OutputQueue& queue);
    ~QueuedStreambuf() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

private:
    void hand_over();

    OutputQueue& _queue;
    char _buffer[8192];
};

// Puts std::cout on an OutputQueue for fd 1 while it lives: every tool
// subcommand writes through std::cout. finish() restores std::cout, says on
// stderr what was lost (prefixed with `tool`) and returns false then.
class QueuedStdout {
public:
    explicit QueuedStdout(std::size_t capacity = OutputQueue::kDefaultCapacity);
    ~QueuedStdout();
    QueuedStdout(const QueuedStdout&) = delete;
    QueuedStdout& operator=(const QueuedStdout&) = delete;

    bool finish(const std::string& tool);
    // rc, or 1 in place of 0 when standard output lost something.
    int finish(const std::string& tool, int rc);

private:
    OutputQueue _queue;
    QueuedStreambuf _buffer;
    std::streambuf* _previous = nullptr;
    bool _finished = false;
    bool _ok = true;
};

}  // namespace vantrel::common
