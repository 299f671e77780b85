// Literal numbers in host-variable names: a format text picks a converter.
#pragma once

#include "host/classkit/CString.h"

// Converts text (after a leading "-" was removed; positive says whether one
// was) into *out with the row's width. Returns 0.
typedef int (*NumericConverter)(const CString& text, void* out, bool positive);

struct ConvertRow {
    const char* format;
    NumericConverter convert;
};

extern const ConvertRow convert_table[7];

int cstringToInt(const CString& text, void* out, bool positive);
int cstringToUInt(const CString& text, void* out, bool positive);
int cstringToLong(const CString& text, void* out, bool positive);
int cstringToHex(const CString& text, void* out, bool positive);
int cstringToOct(const CString& text, void* out, bool positive);
int cstringToFloat(const CString& text, void* out, bool positive);
int cstringToDouble(const CString& text, void* out, bool positive);

// The first row whose format equals `format` (case ignored) converts the
// text; 1 when no row matches, out unchanged.
int cstringToNumeric(CString text, const CString& format, void* out);
