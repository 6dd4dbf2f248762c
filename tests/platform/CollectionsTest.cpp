#include <gtest/gtest.h>

#include "platform/Collections.h"

namespace {

TEST(Collections, ArrayAddInsertRemove) {
    CStringArray a;
    EXPECT_EQ(a.Add(u"x"), 0);
    EXPECT_EQ(a.Add(u"z"), 1);
    a.InsertAt(1, u"y");
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[1], CString(u"y"));
    a.RemoveAt(0);
    EXPECT_EQ(a.GetAt(0), CString(u"y"));
    EXPECT_THROW(a.GetAt(5), std::out_of_range);
    EXPECT_THROW(a.RemoveAt(1, 5), std::out_of_range);
    CByteArray b;
    b.SetAtGrow(3, 0xAB);
    EXPECT_EQ(b.GetSize(), 4);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[3], 0xAB);
}

TEST(Collections, MapLookupAndOrderedIteration) {
    CMapStringToString m;
    m.SetAt(u"b", u"2");
    m.SetAt(u"a", u"1");
    m.SetAt(u"c", u"3");
    m.SetAt(u"b", u"22");
    CString v;
    EXPECT_TRUE(m.Lookup(u"b", v));
    EXPECT_EQ(v, CString(u"22"));
    EXPECT_FALSE(m.Lookup(u"B", v));
    EXPECT_TRUE(m.RemoveKey(u"a"));
    EXPECT_FALSE(m.RemoveKey(u"a"));

    CString keys;
    CString key, value;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        m.GetNextAssoc(pos, key, value);
        keys += key + u"=" + value + u";";
    }
    EXPECT_EQ(keys, CString(u"b=22;c=3;"));
    CMapWordToPtr w;
    EXPECT_EQ(w.GetStartPosition(), nullptr);
    int x = 0;
    w[7] = &x;
    void* p = nullptr;
    EXPECT_TRUE(w.Lookup(7, p));
    EXPECT_EQ(p, &x);
}

}  // namespace
