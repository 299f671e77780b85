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
    Stream& u16(unsigned value);
    Stream& i32(std::int64_t value);  // low 32 bits, little-endian
    Stream& bytes(const std::string& raw);
    // A text property: its length, then its bytes.
    Stream& text(const std::string& text) { return i32(static_cast<std::int64_t>(text.size())).bytes(text); }
    // A row in schema order: group, ST, factor code, factor name, channel
    // type, factor type, read/write type.
    Stream& row(int group, int st, const std::string& code, const std::string& name, int a, int b, int c);

    const std::vector<unsigned char>& bytes() const { return _bytes; }

private:
    std::vector<unsigned char> _bytes;
};

struct RowValues {
    std::array<int, 7> ints{};
    std::array<std::string, 7> texts{};
    bool operator==(const RowValues& o) const { return ints == o.ints && texts == o.texts; }
};

// A row as the reader leaves it: integer properties in ints, texts in texts.
RowValues row_of(int group, int st, const std::string& code, const std::string& name, int a, int b, int c);

struct Loaded {
    std::vector<int> params;
    int row_count = 0;
    std::vector<RowValues> rows;
};

// mfLoadConfiguration, as InitDevice calls it, into a fresh record whose parameter array has paramEntries entries.
Loaded load_config(const std::vector<unsigned char>& bytes, int param_entries = kDevParamCount);
