// Builds stored-configuration byte streams and reads them the way
// InitDevice does, into plain values that tests compare.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hostbridge/TavoData.h"

class Stream {
public:
    Stream& U16(unsigned value);
    Stream& I32(std::int64_t value);  // low 32 bits, little-endian
    Stream& Bytes(const std::string& raw);
    // A text property: its length, then its bytes.
    Stream& Text(const std::string& text) { return I32(static_cast<std::int64_t>(text.size())).Bytes(text); }
    // A row in schema order: group, ST, factor code, factor name, channel
    // type, factor type, read/write type.
    Stream& Row(int group, int st, const std::string& code, const std::string& name, int a, int b, int c);

    const std::vector<unsigned char>& bytes() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

struct RowValues {
    std::array<int, 7> ints{};
    std::array<std::string, 7> texts{};
    bool operator==(const RowValues& o) const { return ints == o.ints && texts == o.texts; }
};

// A row as the reader leaves it: integer properties in ints, texts in texts.
RowValues RowOf(int group, int st, const std::string& code, const std::string& name, int a, int b, int c);

struct Loaded {
    std::vector<int> params;
    int rowCount = 0;
    std::vector<RowValues> rows;
};

// mfLoadConfiguration, as InitDevice calls it, into a fresh record whose parameter array has paramEntries entries.
Loaded LoadConfig(const std::vector<unsigned char>& bytes, int paramEntries = kDevParamCount);
