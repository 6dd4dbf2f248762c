/*
 * Pins the behaviour of the CUtility helpers. These cover hex and decimal integer parsing, double
 * parsing (bit-exact against strtod and independent of locale), UTF-16 to narrow conversion,
 * time-of-day differences, date printing and parsing, digit counting and registry reads. Most
 * tests are tables in which each text goes through both the wide function and its narrow twin,
 * which gets the UTF-8 bytes, so the two must agree. The clock tests share a fixture that pins
 * local time through SetLocalTimeOverride and clears it in TearDown. The registry tests own a
 * TempInstallation and write their values under one key path before reading.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "support/TempInstallation.h"
#include "core/Utility.h"
#include "platform/Time.h"

namespace {

// Text and expected int, used for both the hex and the decimal table.
struct HexCase {
    const char16_t* text;
    int expected;
};

// Digits build up in 32 bits, so in "123456789" the leading 1 drops off the top and 0x23456789
// remains. "ffffffff" fills every bit and reads back as -1.
TEST(UtilityHttoi, ReadsHexUpToTheFirstOtherCharacterAndWraps) {
    const HexCase cases[] = {
        {u"0x1f", 31},
        {u"1F", 31},
        {u"12G4", 0x12},          // stops at G
        {u"", 0},
        {u"0X10", 16},
        {u"0x", 0},
        {u"ffffffff", -1},        // all 32 bits set
        {u"100000000", 0},        // the ninth digit shifts out
        {u"123456789", 0x23456789},
        {u" 1", 0},               // no blank skipping
        {u"x1", 0},
        {u"00x1", 0},             // "0x" only counts at the start
        {u"7fffffff", INT_MAX},
    };
    // The UTF-8 form of each text is streamed as the failure message, so a failing row can be
    // found in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(CUtility::_httoi(c.text), c.expected) << CString(c.text).ToUtf8();
        EXPECT_EQ(CUtility::HexToIntA(CString(c.text).ToUtf8().c_str()), c.expected) << CString(c.text).ToUtf8();
    }
    // A null pointer gives 0 for both variants.
    EXPECT_EQ(CUtility::_httoi(nullptr), 0);
    EXPECT_EQ(CUtility::HexToIntA(nullptr), 0);
}

// Unlike _httoi, overflow saturates: twenty nines clamp to INT_MAX or INT_MIN. Non-ASCII blanks
// (no-break space, ideographic space) are skipped like ASCII ones, while "é" ends reading at once
// and gives 0. "- 3" shows the sign must touch the first digit.
TEST(UtilityStrToIntW, ReadsLikeTheRuntimeAndClampsOverflow) {
    const HexCase cases[] = {
        {u"42", 42},
        {u"  \t-17abc", -17},
        {u"+5", 5},
        {u"1.9", 1},
        {u"abc", 0},
        {u"", 0},
        {u"- 3", 0},
        {u"2147483647", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"99999999999999999999", INT_MAX},
        {u"-99999999999999999999", INT_MIN},
        {u"\u00A0\u300042", 42},     // blanks beyond ASCII
        {u"\u00E942", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CUtility::StrToIntW(c.text), c.expected) << CString(c.text).ToUtf8();
        // The narrow variant sees U+00A0 as two UTF-8 bytes and must still skip it.
        EXPECT_EQ(CUtility::StrToIntA(CString(c.text).ToUtf8().c_str()), c.expected) << CString(c.text).ToUtf8();
    }
    EXPECT_EQ(CUtility::StrToIntW(nullptr), 0);
    EXPECT_EQ(CUtility::StrToIntA(nullptr), 0);
}

struct DoubleCase {
    const char16_t* text;
    double expected;
};

// Shared by the per-variant test and the locale test, so both check the same values.
const DoubleCase kDoubleCases[] = {
    {u"1.5", 1.5},
    {u"  -2.25e2", -225.0},
    {u"3,5", 3.0},       // a comma never is the decimal point
    {u".5", 0.5},
    {u"0x10", 16.0},
    {u"12abc", 12.0},
    {u"abc", 0.0},
    {u"", 0.0},
    {u"7\u00e9", 7.0},   // reading stops at the first non-ASCII character
    // Longer than any real number text: read whole all the same.
    {u"0.000000000000000000000000000000000000000000000000000000000000000000000000000125", 1.25e-76},
};

// Every row is read through the wide and the narrow entry point.
TEST(UtilityStrToDouble, ReadsTheLeadingNumber) {
    for (const auto& c : kDoubleCases) {
        EXPECT_DOUBLE_EQ(CUtility::StrToDouble(c.text), c.expected) << CString(c.text).ToUtf8();
        EXPECT_DOUBLE_EQ(CUtility::StrToDoubleA(CString(c.text).ToUtf8().c_str()), c.expected) << CString(c.text).ToUtf8();
    }
    EXPECT_EQ(CUtility::StrToDouble(nullptr), 0.0);
    EXPECT_EQ(CUtility::StrToDoubleA(nullptr), 0.0);
}

// Plain decimals are read without the runtime; the value must be the runtime's to the bit.
TEST(UtilityStrToDouble, PlainDecimalsAreTheRuntimesValueExactly) {
    // "-0" needs the sign bit of negative zero, and "9007199254740993" (2^53 + 1) lies halfway
    // between two doubles, so rounding must match. "1.5.2" stops at the second point, and "-", "."
    // and "+-1" hold no number and read as 0.
    const char* const texts[] = {
        "0", "-0", "+7", "6500", "0.1", "0.3", "2.675", "-0.25", "1.", ".5", "123456789012345", "12345678.9012345",
        "0.000000000000001", "999999999999999", "1234567890123456", "9007199254740993", "0.1234567890123456789",
        "1e3", "1.5.2", "-", ".", "+-1", "00000000000000000001",
    };
    for (const char* text : texts) {
        // memcmp compares bit patterns, so -0 against +0 or a last-bit rounding difference fails
        // here although EXPECT_EQ on the doubles would pass.
        const double expected = std::strtod(text, nullptr);
        const double actual = CUtility::StrToDouble(CString(text));
        EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(double)), 0) << text << ": " << actual << " against " << expected;
    }
}

TEST(UtilityStrToDouble, UsesAFullStopWhateverTheLocale) {
    // A null locale argument only queries. The returned pointer may be overwritten by the next
    // setlocale call, hence the copy into a std::string before switching.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Two common spellings of the German locale name are tried. A failed setlocale leaves the
    // locale unchanged, so skipping needs no restore. Under this locale strtod takes a comma as
    // the decimal point, yet the shared table still expects "3,5" to read 3.0.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    for (const auto& c : kDoubleCases) EXPECT_DOUBLE_EQ(CUtility::StrToDouble(c.text), c.expected) << CString(c.text).ToUtf8();
    // EXPECT failures do not return early, so this restore always runs once the locale was
    // switched.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The buffer comes from new[] inside UnicodeToAnsi and is freed here with delete[]. "Ä" comes out
// as the UTF-8 pair C3 84.
TEST(UtilityUnicodeToAnsi, AllocatesTheWholeTextAndLeavesEmptyTextAlone) {
    char* out = nullptr;
    CUtility::UnicodeToAnsi(CString(u"Log \u00c4 1"), out);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "Log \xc3\x84 1");
    delete[] out;

    // A pointer into a local array shows whether empty input reassigns the caller's pointer.
    char sentinel[] = "untouched";
    char* kept = sentinel;
    CUtility::UnicodeToAnsi(CString(), kept);
    EXPECT_EQ(kept, sentinel);
}

// Zero-initialised, so wDayOfWeek stays 0.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

// Only hour, minute, second and millisecond count: 23:59:59.500 is 86399500 ms into the day and
// 00:00:00.500 is 500, so the difference is 500 - 86399500 = -86399000 rather than +1000.
TEST(UtilityTimeDiff, CountsMillisecondsOfTheDayOnly) {
    struct Case {
        SYSTEMTIME start, end;
        long expected;
    };
    const Case cases[] = {
        {At(2009, 2, 3, 23, 59, 59, 500), At(2009, 2, 4, 0, 0, 0, 500), -86399000L},   // across midnight
        {At(2009, 2, 3, 10, 0, 0, 0), At(2009, 2, 3, 10, 0, 1, 250), 1250L},
        {At(2009, 2, 3, 0, 0, 0, 0), At(2009, 2, 3, 23, 59, 59, 999), 86399999L},
        {At(2009, 2, 3, 12, 0, 0, 0), At(2010, 7, 9, 12, 0, 0, 0), 0L},                // dates ignored
        {At(2009, 2, 3, 12, 30, 0, 0), At(2009, 2, 3, 11, 30, 0, 0), -3600000L},
    };
    for (const auto& c : cases) EXPECT_EQ(CUtility::TimeDiff(c.start, c.end), c.expected);
}

// TearDown clears the override even after a failed test, so later tests see the real clock.
class UtilityClock : public ::testing::Test {
protected:
    void Pin(const SYSTEMTIME& t) { SetLocalTimeOverride(&t); }
    void TearDown() override { SetLocalTimeOverride(nullptr); }
};

// The year is printed without padding (987 gives "987"), while month and day always take two
// digits. The target starts as "old" to show GetDate replaces the text rather than appending.
TEST_F(UtilityClock, GetDatePrintsTheWholeYearAndTwoDigitMonthAndDay) {
    struct Case {
        SYSTEMTIME now;
        const char16_t* expected;
    };
    const Case cases[] = {
        {At(2009, 2, 3, 4, 5, 6, 0), u"2009.02.03"},
        {At(2024, 12, 31, 23, 59, 59, 0), u"2024.12.31"},
        {At(987, 1, 1, 0, 0, 0, 0), u"987.01.01"},
    };
    for (const auto& c : cases) {
        Pin(c.now);
        CString date(u"old");
        CUtility::GetDate(date);
        EXPECT_EQ(date, c.expected);
    }
}

// The text is passed by reference and cut down: after a full date only the day field ("03", "3")
// remains. A text without a day gives an invalid default CDateTime and is emptied.
TEST(UtilityGetDateTimeObject, ParsesYearMonthDayAndConsumesTheText) {
    struct Case {
        const char16_t* text;
        CDateTime expected;
        const char16_t* rest;
    };
    const Case cases[] = {
        {u"2009.02.03", CDateTime(2009, 2, 3), u"03"},
        {u"2024.12.31", CDateTime(2024, 12, 31), u"31"},
        {u"2009.2.3", CDateTime(2009, 2, 3), u"3"},
        {u"2009.02", CDateTime(), u""},      // no day: not a date
        {u"", CDateTime(), u""},
    };
    for (const auto& c : cases) {
        CString text(c.text);
        const CDateTime date = CUtility::GetDateTimeObject(text);
        EXPECT_EQ(date, c.expected) << CString(c.text).ToUtf8();
        EXPECT_EQ(date.IsValid(), c.expected.IsValid()) << CString(c.text).ToUtf8();
        // The three fields add up to 0 only if the parsed value carries no time of day.
        EXPECT_EQ(date.GetHour() + date.GetMinute() + date.GetSecond(), 0);
        EXPECT_EQ(text, c.rest) << CString(c.text).ToUtf8();
    }
}

// Truncation is toward zero, so -123.7 counts the 3 digits of 123, anything below 1 in magnitude
// gives 0, and so do NaN and infinity. The largest double, about 1.8e308, has 309 integer digits.
TEST(UtilityGetDigits, CountsTheDigitsOfTheTruncatedIntegerPart) {
    struct Case {
        double value;
        int expected;
    };
    const Case cases[] = {
        {0.9, 0},
        {-123.7, 3},
        {0.0, 0},
        {-0.5, 0},
        {1.0, 1},
        {9.999, 1},
        {10.0, 2},
        {99999.0, 5},
        {1e15, 16},
        {1e23, 23},   // the double nearest 1e23 is 99999999999999991611392
        {std::numeric_limits<double>::max(), 309},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CUtility::GetDigits(c.value), c.expected) << c.value;
}

class UtilityRegistry : public ::testing::Test {
protected:
    // Holds the installation the registry tests write into for the test's lifetime.
    TempInstallation m_install;
    const CString m_key = u"SOFTWARE\\Test\\Utility";
};

// For a missing key or a missing value, GetRegDWORDValue returns 0 whatever default is passed; the
// loop over three defaults proves the default is never returned. ReadRegText returns false and
// leaves its output untouched.
TEST_F(UtilityRegistry, MissingKeyOrValueGivesEmptyTextAndZero) {
    TempInstallation::SetRegText(HKEY_CURRENT_USER, m_key, u"Present", u"here");
    TempInstallation::SetRegDWORD(HKEY_CURRENT_USER, m_key, u"Number", 12);
    struct Case {
        const char16_t* key;
        const char16_t* value;
    };
    const Case cases[] = {
        {u"SOFTWARE\\Test\\Missing", u"Present"},   // missing key
        {u"SOFTWARE\\Test\\Utility", u"Absent"},    // missing value
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CUtility::GetRegValue(HKEY_CURRENT_USER, c.key, c.value, 256), u"");
        for (const unsigned long def : {0UL, 77UL, 0xFFFFFFFFUL})
            EXPECT_EQ(CUtility::GetRegDWORDValue(HKEY_CURRENT_USER, c.key, c.value, def), 0UL);
        CString untouched(u"keep");
        EXPECT_FALSE(CUtility::ReadRegText(HKEY_CURRENT_USER, c.key, c.value, untouched));
        EXPECT_EQ(untouched, u"keep");
    }
}

// Lookups match value names case-insensitively. A DWORD with the top bit set comes back unchanged
// as unsigned long, and reading a text value as a DWORD gives 0, not the default 5.
TEST_F(UtilityRegistry, FindsValuesByNameIgnoringCase) {
    TempInstallation::SetRegText(HKEY_CURRENT_USER, m_key, u"Dealer Name", u"Garage Nord");
    TempInstallation::SetRegDWORD(HKEY_CURRENT_USER, m_key, u"Level", 0xA5B6C7D8);
    EXPECT_EQ(CUtility::GetRegValue(HKEY_CURRENT_USER, m_key, u"dealer name", 256), u"Garage Nord");
    EXPECT_EQ(CUtility::GetRegDWORDValue(HKEY_CURRENT_USER, m_key, u"LEVEL", 5), 0xA5B6C7D8UL);
    // A text is not a 32-bit value.
    EXPECT_EQ(CUtility::GetRegDWORDValue(HKEY_CURRENT_USER, m_key, u"Dealer Name", 5), 0UL);
}

// 1000 characters cycling a to z, far beyond the 256 passed as size. An empty stored text makes
// ReadRegText return true and clear the output, which tells it apart from a missing value (false,
// output kept).
TEST_F(UtilityRegistry, ReturnsValuesOfAnyLengthWhole) {
    CString longText;
    for (int i = 0; i < 1000; ++i) longText.AppendChar(static_cast<char16_t>(u'a' + i % 26));
    TempInstallation::SetRegText(HKEY_CURRENT_USER, m_key, u"Long", longText);
    // The size argument (the width the caller once had) does not cut the value.
    EXPECT_EQ(CUtility::GetRegValue(HKEY_CURRENT_USER, m_key, u"Long", 256), longText);

    TempInstallation::SetRegText(HKEY_CURRENT_USER, m_key, u"Empty", u"");
    CString value(u"before");
    EXPECT_TRUE(CUtility::ReadRegText(HKEY_CURRENT_USER, m_key, u"Empty", value));
    EXPECT_EQ(value, u"");
}

// The same key path holds different texts under the two roots, and even a size of 0 returns the
// whole value.
TEST_F(UtilityRegistry, ReadsEachRootSeparately) {
    TempInstallation::SetRegText(HKEY_CURRENT_USER, m_key, u"Where", u"user");
    TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, m_key, u"Where", u"machine");
    EXPECT_EQ(CUtility::GetRegValue(HKEY_CURRENT_USER, m_key, u"Where", 0), u"user");
    EXPECT_EQ(CUtility::GetRegValue(HKEY_LOCAL_MACHINE, m_key, u"Where", 0), u"machine");
}

}  // namespace
