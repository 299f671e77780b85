// Reads a whole file a tool was pointed at. Anything but a regular file is
// refused before a byte is read: a FIFO would block the open or the read
// forever, and a device such as /dev/zero never ends.
#pragma once

#include <cstddef>
#include <string>

namespace toolfiles {

// The file's bytes in `text`; false with a message naming the path and the
// reason ("cannot open", "not a regular file", "larger than ...").
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

// "4 MiB", "512 KiB" or "100 bytes": a limit in words for the messages.
std::string SizeInWords(std::size_t bytes);

}  // namespace toolfiles
