/*
 * Serializes a configuration by appending to one growing byte vector: the optional version, then
 * the counted parameters, then the counted rows. The layout has no tags or padding, so a reader
 * depends on the exact order and on the row schema in is_text_property.
 */
#include "tools/hostrt/StoredConfigWriter.h"

#include <limits>
#include <stdexcept>

namespace vantrel::host {

namespace {

void put_u16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put_i32(std::vector<unsigned char>& out, std::int32_t v) {
    // Through uint32 so negative values keep their two's-complement bytes.
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((u >> shift) & 0xFF));
}

std::int32_t checked_count(std::size_t n, const char* what) {
    // The counts are stored as signed 32-bit values; a larger size would turn negative or wrap, so
    // it throws instead.
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error(std::string("too many ") + what + " for the stored configuration");
    return static_cast<std::int32_t>(n);
}

}  // namespace

bool is_text_property(int index) { return index == 2 || index == 3; }

std::vector<unsigned char> write_stored_config(const StoredConfig& config) {
    std::vector<unsigned char> out;
    if (config.version) put_u16(out, *config.version);
    put_i32(out, checked_count(config.parameters.size(), "parameters"));
    for (std::int32_t p : config.parameters) put_i32(out, p);
    put_i32(out, checked_count(config.rows.size(), "rows"));
    for (const ConfigRow& row : config.rows) {
        for (int p = 0; p < 7; ++p) {
            if (is_text_property(p)) {
                // The length counts bytes and no terminator follows: "ab" becomes 02 00 00 00 61
                // 62, and an empty text is just four zero bytes.
                put_i32(out, checked_count(row.texts[p].size(), "text bytes"));
                out.insert(out.end(), row.texts[p].begin(), row.texts[p].end());
            } else {
                put_i32(out, row.ints[p]);
            }
        }
    }
    return out;
}

}  // namespace vantrel::host
