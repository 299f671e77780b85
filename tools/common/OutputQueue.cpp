/*
 * Moves standard output through a mutex-guarded State that the producers share with one detached
 * writer thread. Text goes from std::cout into the fixed buffer of QueuedStreambuf, from there by
 * push() into held, and the writer swaps held into piece and writes it to the descriptor with the
 * mutex released. Bytes that are dropped or fail to go out are counted in State, and failure()
 * turns the counts into a message. At the end the stream buffer must be flushed before
 * OutputQueue::finish(), since a push after closing is counted as lost.
 */
#include "tools/common/OutputQueue.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "tools/common/RegularFile.h"

namespace vantrel::common {

namespace {

// Counts newline characters, so a piece with no '\n' adds to the lost bytes but not to the lost
// lines.
std::size_t lines_in(const char* data, std::size_t size) {
    return static_cast<std::size_t>(std::count(data, data + size, '\n'));
}

}  // namespace

struct OutputQueue::State {
    explicit State(int descriptor, std::size_t bytes) : fd(descriptor), capacity(bytes) {}

    const int fd;
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake, progress;
    std::string held;  // pushed, not yet taken by the writer
    // Taken by the writer, and how much of it is written. The writer reads
    // it unlocked while it writes; nothing changes it then.
    std::string piece;
    std::size_t piece_done = 0;
    bool closing = false;
    bool failed = false;  // a write failed: nothing more is written
    bool abandoned = false;
    std::uint64_t written = 0;
    std::size_t lost_bytes = 0, lost_lines = 0;
    std::size_t full_drops = 0;
    std::string error;

    void lose(const char* data, std::size_t size) {
        lost_bytes += size;
        lost_lines += lines_in(data, size);
    }

    // The writer: takes what is held and writes it whole, or fails.
    std::size_t in_write() const { return piece.size() - piece_done; }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Closing alone does not end the loop: text still held is taken and written first, and
            // the writer returns only once held is empty.
            wake.wait(lock, [&] { return closing || !held.empty(); });
            if (held.empty()) return;
            piece.swap(held);
            held.clear();
            piece_done = 0;
            // push() needs the mutex, so holding it across a blocked write would block the
            // producers too.
            lock.unlock();
            std::size_t done = 0;
            int code = 0;
            while (done < piece.size()) {
                const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // A return of 0 sets no errno, so EIO is reported for it; the break keeps the
                    // loop from spinning.
                    code = n < 0 ? errno : EIO;
                    break;
                }
                done += static_cast<std::size_t>(n);
                std::lock_guard<std::mutex> count(mutex);
                written += static_cast<std::uint64_t>(n);
                piece_done = done;
                progress.notify_all();
            }
            lock.lock();
            // Once finish() has given up, it has already counted these bytes as lost, and counting
            // here would count them twice.
            if (done < piece.size() && !abandoned) {
                if (!failed) error = std::strerror(code);
                failed = true;
                lose(piece.data() + done, piece.size() - done);
                lose(held.data(), held.size());
                held.clear();
            }
            piece.clear();
            piece_done = 0;
            progress.notify_all();
        }
    }
};

OutputQueue::OutputQueue(int fd, std::size_t capacity) : _state(std::make_shared<State>(fd, capacity)) {
    std::shared_ptr<State> state = _state;
    // The thread holds its own shared_ptr and does not touch the OutputQueue, so State stays alive
    // if the writer is still blocked when the queue is destroyed.
    std::thread([state] { state->run(); }).detach();
}

OutputQueue::~OutputQueue() { finish(); }

void OutputQueue::push(const char* data, std::size_t size) {
    if (size == 0) return;
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.failed || s.closing) {
        s.lose(data, size);
        return;
    }
    // The unwritten rest of the writer's piece counts against the capacity too: with capacity 100,
    // held 40 and a piece of 50 with 20 written, 30 bytes still fit and 31 are dropped whole.
    if (s.held.size() + s.in_write() + size > s.capacity) {
        ++s.full_drops;
        s.lose(data, size);
        return;
    }
    const bool was_empty = s.held.empty();
    s.held.append(data, size);
    // The writer sleeps only while held is empty, so only the first piece has to wake it; a busy
    // writer sees later text when it checks again.
    if (was_empty) s.wake.notify_one();
}

bool OutputQueue::finish(std::chrono::milliseconds stalled, std::chrono::milliseconds at_most) {
    State& s = *_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.closing) {
        s.closing = true;
        s.wake.notify_one();
        const auto give_up = std::chrono::steady_clock::now() + at_most;
        const auto drained = [&] { return s.held.empty() && s.in_write() == 0; };
        while (!drained()) {
            const std::uint64_t before = s.written;
            // Each round waits up to stalled for written to change, capped by give_up. With the
            // defaults, a reader that takes some bytes every 900 ms passes each round but is cut
            // off at 3000 ms.
            const auto until = std::min(give_up, std::chrono::steady_clock::now() + stalled);
            s.progress.wait_until(lock, until, [&] { return drained() || s.written != before; });
            if (drained() || std::chrono::steady_clock::now() >= give_up || s.written == before) break;
        }
        if (!drained()) {
            // The writer stays blocked on the descriptor; it owns its share
            // of the state and ends with the process.
            s.abandoned = true;
            s.lose(s.held.data(), s.held.size());
            s.lose(s.piece.data() + s.piece_done, s.in_write());
            s.held.clear();
        }
    }
    return s.lost_bytes == 0;
}

std::string OutputQueue::failure() const {
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.lost_bytes == 0) return std::string();
    std::string why;
    if (!s.error.empty()) why = "a write failed: " + s.error;
    if (s.full_drops > 0)
        why += std::string(why.empty() ? "" : "; ") + "the reader fell behind: " + std::to_string(s.full_drops) +
               (s.full_drops == 1 ? " piece" : " pieces") + " dropped at a full buffer of " + size_in_words(s.capacity);
    if (s.abandoned) why += std::string(why.empty() ? "" : "; ") + "the rest not taken by the reader at the end";
    return std::to_string(s.lost_lines) + (s.lost_lines == 1 ? " line" : " lines") + " (" +
           std::to_string(s.lost_bytes) + " bytes) of standard output not written (" + why + ")";
}

QueuedStreambuf::QueuedStreambuf(OutputQueue& queue) : _queue(queue) { setp(_buffer, _buffer + sizeof _buffer); }

QueuedStreambuf::~QueuedStreambuf() { hand_over(); }

void QueuedStreambuf::hand_over() {
    _queue.push(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(_buffer, _buffer + sizeof _buffer);
}

QueuedStreambuf::int_type QueuedStreambuf::overflow(int_type c) {
    hand_over();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int QueuedStreambuf::sync() {
    hand_over();
    return 0;
}

std::streamsize QueuedStreambuf::xsputn(const char* data, std::streamsize size) {
    // A piece longer than the buffer goes over whole, not cut in buffers.
    if (size > epptr() - pptr()) {
        hand_over();
        // With 8192 bytes of buffer, 8192 are copied in once it is empty and 8193 go straight to
        // the queue; the hand-over before this keeps the order.
        if (size > epptr() - pbase()) {
            _queue.push(data, static_cast<std::size_t>(size));
            return size;
        }
    }
    std::memcpy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
}

QueuedStdout::QueuedStdout(std::size_t capacity) : _queue(STDOUT_FILENO, capacity), _buffer(_queue) {
    // Whatever C stdio holds goes out first.
    std::fflush(stdout);
    _previous = std::cout.rdbuf(&_buffer);
}

QueuedStdout::~QueuedStdout() { finish(std::string()); }

int QueuedStdout::finish(const std::string& tool, int rc) {
    const bool ok = finish(tool);
    // A loss turns 0 into 1, while a code the tool already set, such as 2, is kept.
    return ok || rc != 0 ? rc : 1;
}

bool QueuedStdout::finish(const std::string& tool) {
    if (_finished) return _ok;
    _finished = true;
    // The last partial piece must reach the queue before it closes, and std::cout must leave
    // _buffer before that is destroyed.
    std::cout.flush();
    std::cout.rdbuf(_previous);
    _queue.finish();
    std::string lost = _queue.failure();
    // C stdio (printf) writes to the descriptor on its own.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const std::string why = errno != 0 ? std::strerror(errno) : "an earlier write";
        lost += std::string(lost.empty() ? "" : "; ") + "standard output: a write failed (" + why + ")";
        std::clearerr(stdout);
    }
    _ok = lost.empty();
    if (!_ok && !tool.empty()) std::cerr << tool << ": " << lost << '\n';
    return _ok;
}

}  // namespace vantrel::common
