// Stored configurations built from the input, so that the rows come from the
// input's bytes: config_fuzz reads raw bytes, where most row counts are
// hostile and each run reads hundreds of rows of the archive's zero padding;
// here every run is as long as its input, and a fuzzing hour goes deep into
// the rows' fields and texts.
//
// Input: byte 0: bits 0-1 the version word (none, 20000, 20001, or one above
// 20001 from bytes 1-2), bit 2 a parameter count of -1 and no parameters,
// bits 4-5 rows beyond what the row bytes hold (0-3); the next byte the
// parameter count (0-8), 4 bytes per parameter, the rest the rows' bytes.
// The counts always fit the stream: config_fuzz has the hostile ones, which
// read hundreds of rows of zero padding per run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/config/DevRow.h"
#include "fuzz/StoredConfigRun.h"

namespace {

// Eighteen rows of input bytes and texts of hundreds of bytes are all a run
// needs; longer inputs only repeat them, and each row costs time.
constexpr std::size_t kMaxInput = 512;

void put_int32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFFu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > kMaxInput) return 0;
    const unsigned flags = data[0];
    std::size_t at = 1;
    std::string stream;
    switch (flags & 3u) {
    case 1:
        stream += "\x20\x4E";
        break;  // 20000: the old layout
    case 2:
        stream += "\x21\x4E";
        break;  // 20001: a layout not read at all
    case 3: {
        if (size < at + 2) return 0;
        const unsigned v =
            20002u + (static_cast<unsigned>(data[at]) | static_cast<unsigned>(data[at + 1]) << 8) % 45534u;
        stream += static_cast<char>(v & 0xFFu);
        stream += static_cast<char>(v >> 8);
        at += 2;
        break;
    }
    default:
        break;
    }
    if (at >= size) return 0;
    const unsigned params = (flags & 4u) ? 0u : data[at] % 9u;
    ++at;
    put_int32(stream, (flags & 4u) ? 0xFFFFFFFFu : params);
    const std::size_t param_bytes = std::min<std::size_t>(4u * params, size - at);
    stream.append(reinterpret_cast<const char*>(data + at), param_bytes);
    at += param_bytes;
    const std::size_t row_bytes = size - at;
    put_int32(stream, static_cast<std::uint32_t>(row_bytes / CDevRow::kMinStoredBytes + ((flags >> 4) & 3u)));
    stream.append(reinterpret_cast<const char*>(data + at), row_bytes);
    return storedconfig::read_stored_config(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
}
