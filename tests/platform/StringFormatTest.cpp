// Format must produce exactly what the C runtime's printf produces for the same
// conversion and value (with 32-bit int and long, as on the platform the formats
// were written for).
#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/String.h"

namespace {

// Reference output from snprintf into 512 bytes; longer output would be cut, which is far above
// any width used here.
template <typename... Args>
std::string CFormat(const char* fmt, Args... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// The same format and arguments go through CString::Format, and the result comes back as UTF-8 for
// comparison with CFormat.
template <typename... Args>
std::string Ours(const char* fmt, Args... args) {
    CString s;
    s.Format(CString(fmt), args...);
    return s.ToUtf8();
}

TEST(StringFormat, IntegerConversionsMatchTheCRuntime) {
    const int ints[] = {0, 1, -1, 7, 10, 255, -123, 65535, 2147483647, -2147483647 - 1};
    const char* formats[] = {"%d", "%u", "%x", "%X", "%0x", "%02x", "%02X", "%02d", "%2d", "%3d", "[%5d]", "[%-5d]", "%+d"};
    for (const char* f : formats) {
        for (int v : ints) {
            // For u, x and X the reference gets the value as unsigned, the type its conversion
            // expects, so -1 under %x prints ffffffff on both sides.
            if (std::string(f).find_first_of("uxX") != std::string::npos)
                EXPECT_EQ(Ours(f, v), CFormat(f, static_cast<unsigned>(v))) << f << " " << v;
            else
                EXPECT_EQ(Ours(f, v), CFormat(f, v)) << f << " " << v;
        }
    }
    EXPECT_EQ(Ours("%lu", 4294967295u), "4294967295");
}

TEST(StringFormat, IntegersTakeThirtyTwoBitsWithoutLongLong) {
    EXPECT_EQ(Ours("%0x", -1), "ffffffff");
    // A plain %x takes only the low 32 bits of the 64-bit value, while %llx takes all of it;
    // 4294967295u read through %d becomes -1.
    EXPECT_EQ(Ours("%x", int64_t{0x1FFFFFFFF}), "ffffffff");
    EXPECT_EQ(Ours("%llx", int64_t{0x1FFFFFFFF}), "1ffffffff");
    EXPECT_EQ(Ours("%d", 4294967295u), "-1");
    // %hd narrows to short as printf does: 70000 - 65536 = 4464.
    EXPECT_EQ(Ours("%hd", 70000), CFormat("%hd", 70000));
    // %0x is a zero flag without a width, so nothing is padded: 0x1A3, 2 and 7 join into "1a327".
    EXPECT_EQ(Ours("%0x%0x%0x", 0x1A3, 2, 7), "1a327");
}

TEST(StringFormat, FloatingConversionsMatchTheCRuntime) {
    const double values[] = {0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 1.005, 123456.789, -0.0001, 1e21, 1e-7, 3.14159265};
    const char* formats[] = {"%g", "%.0f", "%.1f", "%.3f", "%f", "%e", "%10.2f", "%-10.2f|"};
    for (const char* f : formats)
        for (double v : values) EXPECT_EQ(Ours(f, v), CFormat(f, v)) << f << " " << v;
    // With *, the width or precision is taken from the int argument before the value.
    for (int places = 0; places <= 6; ++places) {
        for (double v : values) {
            EXPECT_EQ(Ours("%.*f", places, v), CFormat("%.*f", places, v));
            EXPECT_EQ(Ours("%0.*f", places, v), CFormat("%0.*f", places, v));
            EXPECT_EQ(Ours("%*.0f", places + 3, v), CFormat("%*.0f", places + 3, v));
        }
    }
}

TEST(StringFormat, DecimalPointIsAFullStopUnderAnyLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // Skips when neither locale with a decimal comma is installed; setlocale then fails both
    // times, so nothing needs restoring.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(Ours("%.2f", 1.5), "1.50");
    EXPECT_EQ(Ours("%g", 0.25), "0.25");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StringFormat, TextCharactersAndPercent) {
    const CString wide(u"Gr\u00fc\u00dfe");
    CString s;
    // %s accepts CString, char16_t and char strings alike, %c takes a char16_t or an int (65 gives
    // A), and %.2s cuts to two characters.
    s.Format(u"%s|%2s|%-4s|%c%c|%%|%.2s", wide, u"a", "b", u'X', 65, "abcdef");
    EXPECT_EQ(s, CString(u"Gr\u00fc\u00dfe| a|b   |XA|%|ab"));
    s.Format(u"%s", static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(s, CString(u"(null)"));
}

TEST(StringFormat, MissingOrMismatchedArgumentsAreHarmless) {
    CString s;
    // Missing arguments format as zero or empty: %d gives 0, %s nothing, %f 0.000000.
    s.Format(u"%d %s %f");
    EXPECT_EQ(s.ToUtf8(), "0  0.000000");
    // A trailing lone % and an unknown %q stay as text; an argument of the wrong type, a string or
    // a double under %d, gives 0.
    s.Format(u"%d", u"text");
    EXPECT_EQ(s.ToUtf8(), "0");
    s.Format(u"100%");
    EXPECT_EQ(s.ToUtf8(), "100%");
    s.Format(u"%q", 1);
    EXPECT_EQ(s.ToUtf8(), "%q");
    s.Format(u"%d", 1e300);
    EXPECT_EQ(s.ToUtf8(), "0");
    // A huge width from a model text is clamped instead of allocating gigabytes.
    s.Format(u"%999999999d|%*s", 1, -2147483647 - 1, u"x");
    // Both widths clamp to 4096: the explicit 999999999 and the star width INT_MIN
    // (left-justified); the | between them is the +1.
    EXPECT_EQ(s.GetLength(), 4096 + 1 + 4096);
}

TEST(StringFormat, AppendFormatKeepsTheText) {
    CString s(u"Sent:");
    // %0X has no width, so 0x0A gives "A", not "0A".
    for (int b : {0x0A, 0xB0}) s.AppendFormat(u" 0x%0X", b);
    EXPECT_EQ(s.ToUtf8(), "Sent: 0xA 0xB0");
}

}  // namespace
