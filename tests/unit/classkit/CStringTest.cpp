// The stand-in class library behaves as the driver relies on.
#include <gtest/gtest.h>

#include <new>

#include "host/classkit/CArray.h"
#include "host/classkit/CByteArray.h"
#include "host/classkit/CString.h"
#include "host/classkit/CStringArray.h"

TEST(CString, EmptyStringsShareTheNilString) {
    CString a;
    CString b("");
    EXPECT_EQ(static_cast<const char*>(a), _afxPchNil);
    EXPECT_EQ(static_cast<const char*>(b), _afxPchNil);
    EXPECT_EQ(sizeof(CString), sizeof(void*));
}

TEST(CString, FindMidLeftAndTrim) {
    CString s("  ab=cd;ef  ");
    EXPECT_EQ(s.Find("="), 4);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.Mid(2, 2), "ab");
    EXPECT_EQ(s.Mid(10, 50), "  ");
    EXPECT_EQ(s.Left(3), "  a");
    s.TrimLeft();
    s.TrimRight();
    EXPECT_EQ(s, "ab=cd;ef");
    CString z("12.500000");
    z.TrimRight('0');
    z.TrimRight('.');
    EXPECT_EQ(z, "12.5");
    CString u("aB1");
    u.MakeUpper();
    EXPECT_EQ(u, "AB1");
}

TEST(CString, FormatAndBuffer) {
    CString s;
    s.Format("TAVO_WRITE(%d=%lf)", 1, 1.5);
    EXPECT_EQ(s, "TAVO_WRITE(1=1.500000)");
    char* p = s.GetBuffer(40);
    p[0] = 'X';
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 22);
    EXPECT_EQ(s.Left(2), "XA");
    CString copy(s);
    copy = "other";
    EXPECT_EQ(s.Left(1), "X");
    EXPECT_EQ(copy, "other");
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
    EXPECT_EQ(b[999], static_cast<unsigned char>(999));
    b.SetSize(1002);
    EXPECT_EQ(b[1001], 0);
    CStringArray s;
    s.SetSize(2);
    s[1] = "x";
    s.SetSize(5);
    EXPECT_EQ(s[1], "x");
    EXPECT_TRUE(s[4].IsEmpty());
}

TEST(CStringArray, SizeWhoseByteCountWouldWrapIsRefused) {
    // Only a 32-bit target can name such a size without really allocating it.
    if (sizeof(void*) != 4) GTEST_SKIP() << "byte counts cannot wrap on this target";
    CStringArray s;
    EXPECT_THROW(s.SetSize(0x40000000), std::bad_alloc);
    EXPECT_EQ(s.GetSize(), 0);
}
