// One row of the channel table: the properties of one pollutant factor.
#pragma once

#include "driver/config/OwnerArchive.h"
#include "host/classkit/CArray.h"
#include "host/classkit/CStringArray.h"

// Number of properties of a row, and their type codes.
constexpr int DEVROW_PROPERTY_NUM = 7;
enum : int {
    DEVROW_TYPE_INT = 1,   // an int32 in the stream
    DEVROW_TYPE_TEXT = 2,  // an int32 byte length, then that many bytes
};
extern const int DEVROW_DWORD_PROPERTYTYPE[DEVROW_PROPERTY_NUM];
extern const char* const DEVROW_STR_PROPERTYNAME[DEVROW_PROPERTY_NUM];

class CDevRow : public COwnerObject {
public:
    // All entries 0 or empty.
    CDevRow();
    ~CDevRow() override;
    // Entry by entry: the class library's string array has no copy.
    CDevRow(const CDevRow& other);
    CDevRow& operator=(const CDevRow&) = delete;

    // Reading: one row in the old layout, when the stream has one.
    void Serialize(COwnerArchive& archive) override;
    void DeserializeFormOld(COwnerArchive& archive);

    // Fills the static schema, once per process: devices created on other
    // threads read it while a new one is being created.
    static void InitSchema();
    // The fewest bytes one row can take in a stream (every property has at
    // least its int32).
    static constexpr int kMinStoredBytes = DEVROW_PROPERTY_NUM * 4;

    // Property p of integer type lives in m_dwArValue[p], of text type in
    // m_strArValue[p]; the other entry of that index stays 0 or empty. Both
    // always hold DEVROW_PROPERTY_NUM entries.
    CArray<int, int> m_dwArValue;
    CStringArray m_strArValue;

    static int m_dwPropertyNum;
    static CArray<int, int> m_dwArPropertyType;
    static CStringArray m_strArPropertyName;
};
