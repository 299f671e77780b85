/*
 * Writes configuration bytes in little-endian order and loads them through
 * CDevBas::mfLoadConfiguration into plain values. Stream's methods append to one buffer and return
 * the stream, so calls chain in stored order. row_of builds the values expected from such a row,
 * and load_config copies out what the driver made of it.
 */
#include "tests/unit/config/ConfigStream.h"

#include <gtest/gtest.h>

#include "driver/config/DevBas.h"
#include "driver/config/DevTable.h"
#include "driver/config/OwnerArchive.h"
#include "hostbridge/ResultCodes.h"

// The low byte goes first: 20000 is 0x4E20 and is stored as 20 4E.
Stream& Stream::u16(unsigned value) {
    _bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    _bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
    return *this;
}

Stream& Stream::i32(std::int64_t value) {
    // Conversion to unsigned is modulo 2^32, so -1 becomes FF FF FF FF.
    std::uint32_t word = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) _bytes.push_back(static_cast<unsigned char>((word >> shift) & 0xFF));
    return *this;
}

Stream& Stream::bytes(const std::string& raw) {
    _bytes.insert(_bytes.end(), raw.begin(), raw.end());
    return *this;
}

Stream& Stream::row(int group, int st, const std::string& code, const std::string& name, int a, int b, int c) {
    return i32(group).i32(st).text(code).text(name).i32(a).i32(b).i32(c);
}

RowValues row_of(int group, int st, const std::string& code, const std::string& name, int a, int b, int c) {
    RowValues row;
    // Slots 2 and 3 hold the texts, so their integers stay 0; the other slots keep an empty text.
    row.ints = {group, st, 0, 0, a, b, c};
    row.texts[2] = code;
    row.texts[3] = name;
    return row;
}

Loaded load_config(const std::vector<unsigned char>& bytes, int param_entries) {
    TAVO_DATA data;
    CDevData record;
    record.m_dwArParam.SetSize(param_entries);
    record.m_pDevTable = new CDevTable;
    data.m_pDevData = &record;
    EXPECT_EQ(kOk, CDevBas::mfLoadConfiguration(data, bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(nullptr, data.m_pArchive);

    Loaded loaded;
    for (int i = 0; i < record.m_dwArParam.GetSize(); ++i) loaded.params.push_back(record.m_dwArParam[i]);
    const CDevTable& table = *record.m_pDevTable;
    loaded.row_count = table.GetRowCount();
    EXPECT_EQ(table.GetRowCount(), table.m_arDevRow.GetSize());
    for (int r = 0; r < table.m_arDevRow.GetSize(); ++r) {
        const CDevRow& row = table.GetRow(r);
        RowValues values;
        for (int p = 0; p < 7; ++p) {
            values.ints[p] = row.m_dwArValue[p];
            // Takes the full GetLength(), so bytes kept after a zero byte would show up in a
            // comparison.
            values.texts[p] =
                std::string(row.m_strArValue[p], static_cast<std::size_t>(row.m_strArValue[p].GetLength()));
        }
        loaded.rows.push_back(values);
    }
    // Only after the rows are copied, as table refers to this object.
    delete record.m_pDevTable;
    return loaded;
}
