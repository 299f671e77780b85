#include "driver/config/DevRow.h"

#include <vector>

const int DEVROW_DWORD_PROPERTYTYPE[DEVROW_PROPERTY_NUM] = {
    DEVROW_TYPE_INT, DEVROW_TYPE_INT, DEVROW_TYPE_TEXT, DEVROW_TYPE_TEXT,
    DEVROW_TYPE_INT, DEVROW_TYPE_INT, DEVROW_TYPE_INT,
};

// Group number, system code ST, pollutant factor code, pollutant factor name,
// channel data type, pollutant factor data type, read/write type.
const char* const DEVROW_STR_PROPERTYNAME[DEVROW_PROPERTY_NUM] = {
    "组号", "系统编码ST", "污染物因子", "污染物因子名称", "通道数据类型", "污染物因子数据类型", "读写类型",
};

int CDevRow::m_dwPropertyNum = 0;
CArray<int, int> CDevRow::m_dwArPropertyType;
// NOLINTNEXTLINE(cert-err58-cpp): an empty array allocates nothing, so this cannot throw
CStringArray CDevRow::m_strArPropertyName;

void CDevRow::InitSchema() {
    // A function-local static: the C++ runtime's guard fills the tables once,
    // even with several devices initialising at the same time, and costs no
    // newer C library than the one the panel has.
    static const bool filled = [] {
        m_dwArPropertyType.SetSize(DEVROW_PROPERTY_NUM);
        m_strArPropertyName.SetSize(DEVROW_PROPERTY_NUM);
        for (int p = 0; p < DEVROW_PROPERTY_NUM; ++p) {
            m_dwArPropertyType[p] = DEVROW_DWORD_PROPERTYTYPE[p];
            m_strArPropertyName[p] = DEVROW_STR_PROPERTYNAME[p];
        }
        // Last: a count above 0 promises filled tables.
        m_dwPropertyNum = DEVROW_PROPERTY_NUM;
        return true;
    }();
    (void)filled;
}

CDevRow::CDevRow() {
    m_dwArValue.SetSize(DEVROW_PROPERTY_NUM);
    m_strArValue.SetSize(DEVROW_PROPERTY_NUM);
}

CDevRow::CDevRow(const CDevRow& other) : COwnerObject(other), m_dwArValue(other.m_dwArValue) {
    m_strArValue.SetSize(DEVROW_PROPERTY_NUM);
    for (int p = 0; p < DEVROW_PROPERTY_NUM; ++p) m_strArValue[p] = other.m_strArValue[p];
}

CDevRow::~CDevRow() = default;

void CDevRow::Serialize(COwnerArchive& archive) {
    if (!archive.IsLoading()) return;
    if (archive.IsOldLayout()) DeserializeFormOld(archive);
}

void CDevRow::DeserializeFormOld(COwnerArchive& archive) {
    InitSchema();
    int count = m_dwPropertyNum;
    if (count > m_dwArPropertyType.GetSize()) count = m_dwArPropertyType.GetSize();
    if (count > m_dwArValue.GetSize()) count = m_dwArValue.GetSize();
    if (count > DEVROW_PROPERTY_NUM) count = DEVROW_PROPERTY_NUM;  // the text entries
    for (int p = 0; p < count; ++p) {
        switch (m_dwArPropertyType[p]) {
        case DEVROW_TYPE_INT: {
            int value = 0;
            archive.ReadInt32(value);
            m_dwArValue[p] = value;
            break;
        }
        case DEVROW_TYPE_TEXT: {
            int length = 0;
            archive.ReadInt32(length);
            if (length < 0) length = 0;
            // A length beyond the buffer could not be read anyway (the read
            // takes nothing and the text stays empty), so it is never
            // allocated: the text buffer is at most what remains plus one.
            if (length > archive.GetRemaining()) {
                m_strArValue[p] = "";
                break;
            }
            std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
            archive.SvrRead(reinterpret_cast<unsigned char*>(text.data()), length);
            m_strArValue[p] = text.data();  // up to the first zero byte
            break;
        }
        default:
            break;  // takes no bytes
        }
    }
}
