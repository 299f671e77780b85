// Reads a whole file a tool was pointed at. Anything but a regular file is
// refused before a byte is read: a FIFO would block the open or the read
// forever, and a device such as /dev/zero never ends.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel::common {

// Why a file was not read, for callers that word the refusal their own way.
enum class ReadFault {
    None,
    CannotOpen,   // missing, or not ours to open
    NotReadable,  // not a regular file, too large, or a read failed
};

// The file's bytes in `text`; false with a message naming the path and the
// reason ("cannot open", "not a regular file", "larger than ..."), and the
// kind of the reason in `fault` when asked for.
bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error,
                       ReadFault* fault = nullptr);

// "4 MiB", "512 KiB" or "100 bytes": a limit in words for the messages.
std::string size_in_words(std::size_t bytes);

}  // namespace vantrel::common
