// The stand-in class library behaves as the driver relies on.
#include <gtest/gtest.h>

#include <new>

#include "host/classkit/CArray.h"
#include "host/classkit/CByteArray.h"
#include "host/classkit/CString.h"
#include "host/classkit/CStringArray.h"
#include "standin/classkit/CStringArrayProbe.h"

TEST(CString, EmptyStringsShareTheNilString) {
    CString a;
    CString b("");
    // Both ways of making an empty string must yield the same pointer, so this compares addresses
    // and not text.
    EXPECT_EQ(static_cast<const char*>(a), _afxPchNil);
    EXPECT_EQ(static_cast<const char*>(b), _afxPchNil);
    EXPECT_EQ(sizeof(CString), sizeof(void*));
}

TEST(CString, FindMidLeftAndTrim) {
    CString s("  ab=cd;ef  ");
    EXPECT_EQ(s.Find("="), 4);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_STREQ(s.Mid(2, 2), "ab");
    // The count is cut to what is left: the text has 12 characters, so from index 10 only the two
    // trailing blanks remain.
    EXPECT_STREQ(s.Mid(10, 50), "  ");
    EXPECT_STREQ(s.Left(3), "  a");
    s.TrimLeft();
    s.TrimRight();
    EXPECT_STREQ(s, "ab=cd;ef");
    EXPECT_EQ(s.GetLength(), 8);
    CString z("12.500000");
    // Zeros go first, then the point: "12.500000" becomes "12.5" and the second call finds nothing
    // to remove, whereas "12.000000" would pass through "12." to "12".
    z.TrimRight('0');
    z.TrimRight('.');
    EXPECT_STREQ(z, "12.5");
    CString u("aB1");
    u.MakeUpper();
    EXPECT_STREQ(u, "AB1");
}

TEST(CString, FormatAndBuffer) {
    CString s;
    s.Format("TAVO_WRITE(%d=%lf)", 1, 1.5);
    EXPECT_STREQ(s, "TAVO_WRITE(1=1.500000)");
    char* p = s.GetBuffer(40);
    // Writing through the buffer without releasing it leaves the length at 22, not the 40 asked
    // for.
    p[0] = 'X';
    EXPECT_EQ(s.GetLength(), 22);
    EXPECT_STREQ(s.Left(2), "XA");
    EXPECT_STREQ(p, "XAVO_WRITE(1=1.500000)");  // NUL-terminated
    CString copy(s);
    // Assigning to the copy must not reach the string it was made from.
    copy = "other";
    EXPECT_STREQ(s.Left(1), "X");
    EXPECT_STREQ(copy, "other");
}

TEST(CArray, SetSizeKeepsAndZeroes) {
    CArray<int, int> a;
    a.SetSize(3);
    a[1] = 7;
    a.SetSize(10);
    EXPECT_EQ(a[1], 7);
    EXPECT_EQ(a[9], 0);
    a.SetSize(2);
    EXPECT_EQ(a.GetSize(), 2);
    CByteArray b;
    for (int i = 0; i < 1000; ++i) b.SetAtGrow(i, static_cast<unsigned char>(i));
    EXPECT_EQ(b.GetSize(), 1000);
    // The stored byte is 999 modulo 256, which is 231.
    EXPECT_EQ(b.GetData()[999], static_cast<unsigned char>(999));
    b.SetSize(1002);
    EXPECT_EQ(b.GetData()[1001], 0);
    CStringArray s;
    s.SetSize(2);
    s[1] = "x";
    s.SetSize(5);
    EXPECT_STREQ(s[1], "x");
    EXPECT_EQ(s[4].GetLength(), 0);
    EXPECT_EQ(CStringArrayProbe::Size(s), 5);
}

TEST(CStringArray, SizeWhoseByteCountWouldWrapIsRefused) {
    // Only a 32-bit target can name such a size without really allocating it.
    if (sizeof(void*) != 4) GTEST_SKIP() << "byte counts cannot wrap on this target";
    CStringArray s;
    // With 4-byte elements, 0x40000000 of them take 2^32 bytes, which wraps to 0 in 32 bits. The
    // call must throw and leave the array empty.
    EXPECT_THROW(s.SetSize(0x40000000), std::bad_alloc);
    EXPECT_EQ(CStringArrayProbe::Size(s), 0);
}
