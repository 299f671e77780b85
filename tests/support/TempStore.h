// A file name for a store of a test's own in /tmp, removed with its
// write-ahead files when the test ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace vantrel::testsupport {

class TempStore {
public:
    TempStore() {
        char name[] = "/tmp/vantrel-store-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        // The store makes the file itself: an empty one is taken as new.
        ::unlink(name);
        _path = name;
    }
    ~TempStore() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((_path + suffix).c_str());
    }
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const std::string& path() const { return _path; }

private:
    std::string _path;
};

}  // namespace vantrel::testsupport
