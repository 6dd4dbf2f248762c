/*
 * Tests CString's UTF-8 conversion both ways, with surrogate pairs and U+FFFD for bad input, its
 * clamping substring functions, search, replace, remove and trim with their returned counts, and
 * its case operations.
 */
#include <gtest/gtest.h>

#include "platform/String.h"

namespace {

TEST(String, Utf8RoundTripIncludingSurrogatePairs) {
    const std::string text = "abc \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    const CString s(text.c_str());
    // "abc " is 4 units, "é " 2, "日本" plus a space 3, and the emoji 2: 11 in all.
    EXPECT_EQ(s.GetLength(), 4 + 2 + 3 + 2);  // the emoji takes two code units
    EXPECT_EQ(s.ToUtf8(), text);
}

TEST(String, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(CString("a\xFF" "b").view(), std::u16string_view(u"a\uFFFDb"));
    // Each byte of a broken sequence gives its own U+FFFD, so two stray bytes give two
    // replacements, not one.
    EXPECT_EQ(CString("\xE6\x97").view(), std::u16string_view(u"\uFFFD\uFFFD"));  // truncated sequence
    EXPECT_EQ(CString("\xC0\x80").view(), std::u16string_view(u"\uFFFD\uFFFD"));  // overlong NUL
    // A lone high surrogate is written as the three UTF-8 bytes of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(String, SubstringsClampLikeTheFramework) {
    const CString s(u"ABCDEF");
    EXPECT_EQ(s.Mid(2), CString(u"CDEF"));
    EXPECT_EQ(s.Mid(2, 100), CString(u"CDEF"));
    EXPECT_EQ(s.Mid(10), CString());
    // A negative start counts as 0, so Mid(-3, 2) gives "AB".
    EXPECT_EQ(s.Mid(-3, 2), CString(u"AB"));
    EXPECT_EQ(s.Left(-1), CString());
    EXPECT_EQ(s.Left(9), s);
    EXPECT_EQ(s.Right(2), CString(u"EF"));
    EXPECT_EQ(s.Right(99), s);
}

TEST(String, SearchReplaceAndTrim) {
    CString s(u"  a,b,,c  ");
    EXPECT_EQ(s.Find(u','), 3);
    EXPECT_EQ(s.Find(u',', 4), 5);
    EXPECT_EQ(s.Find(u"c"), 7);
    EXPECT_EQ(s.Find(u'z'), -1);
    EXPECT_EQ(s.Find(u',', 99), -1);
    EXPECT_EQ(s.ReverseFind(u','), 6);
    s.Trim();
    EXPECT_EQ(s, CString(u"a,b,,c"));
    // Replace and Remove return how many matches they replaced or removed.
    EXPECT_EQ(s.Replace(u",,", u","), 1);
    EXPECT_EQ(s, CString(u"a,b,c"));
    EXPECT_EQ(s.Remove(u','), 2);
    CString q(u"\"x\"");
    q.Trim(u'"');
    EXPECT_EQ(q, CString(u"x"));
    CString z(u"000120");
    z.TrimLeft(u'0');
    EXPECT_EQ(z, CString(u"120"));
}

TEST(String, CaseOperations) {
    CString s(u"Serial \u00e9x");
    EXPECT_EQ(CString(s).MakeUpper(), CString(u"SERIAL \u00c9X"));
    EXPECT_EQ(CString(s).MakeLower(), CString(u"serial \u00e9x"));
    EXPECT_EQ(CString(u"DriveRecorder").CompareNoCase(u"driverecorder"), 0);
    EXPECT_LT(CString(u"abc").CompareNoCase(u"ABD"), 0);
    EXPECT_GT(CString(u"abcd").CompareNoCase(u"ABC"), 0);
    EXPECT_NE(CString(u"abc"), CString(u"ABC"));
}

}  // namespace
