// Turns a device's readable configuration into the stored byte stream the
// runtime hands to InitDevice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::host {

// One channel-table row: the seven properties, integers and texts by index.
struct ConfigRow {
    std::int32_t ints[7] = {0, 0, 0, 0, 0, 0, 0};
    std::string texts[7];
};

struct StoredConfig {
    std::optional<std::uint16_t> version;  // written only when present
    std::vector<std::int32_t> parameters;  // entry 0: the time parameter
    std::vector<ConfigRow> rows;
};

// Row schema as the driver reads it: true for the text properties.
bool is_text_property(int index);

// Little-endian: [version u16] count i32, parameters i32..., row count i32,
// rows (int32 per integer property, int32 length + bytes per text property).
std::vector<unsigned char> write_stored_config(const StoredConfig& config);

}  // namespace vantrel::host
