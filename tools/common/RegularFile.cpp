#include "tools/common/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::common {

namespace {

// Closes the descriptor on every way out.
struct Fd {
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    const int fd;
};

}  // namespace

std::string size_in_words(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error,
                       ReadFault* fault) {
    text.clear();
    ReadFault ignored = ReadFault::None;
    ReadFault& why = fault ? *fault : ignored;
    why = ReadFault::NotReadable;
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
    // waiting for one; the type check below then refuses it.
    const Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        error = path + ": cannot open (" + std::strerror(errno) + ")";
        why = ReadFault::CannotOpen;
        return false;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    const std::string too_large = path + ": larger than " + size_in_words(max_bytes);
    if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
        error = too_large;
        return false;
    }
    // The size may change while the file is read: the cap holds on what is
    // actually read, one byte past it tells a file that grew.
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = path + ": cannot be read (" + std::strerror(errno) + ")";
            return false;
        }
        if (got == 0) {
            why = ReadFault::None;
            return true;
        }
        if (text.size() + static_cast<std::size_t>(got) > max_bytes) {
            error = too_large;
            text.clear();
            return false;
        }
        text.append(buf, static_cast<std::size_t>(got));
    }
}

}  // namespace vantrel::common
