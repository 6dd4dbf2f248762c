/*
 * Tests the platform tick count and its adjustable lead, the local and system clocks with their
 * fixed-time overrides, and CDateTime: validity, day numbers counted from 30 December 1899 with
 * the time of day as the fraction, formatting, day of week and ordering.
 */
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(TickCountTest, AdvancesAcrossASleep) {
    const DWORD start = GetTickCount();
    Sleep(20);
    const DWORD elapsed = GetTickCount() - start;  // unsigned difference survives a wrap
    EXPECT_GE(elapsed, 20u);
    // The upper bound catches a count that jumped instead of advancing.
    EXPECT_LT(elapsed, 60000u);
}

// A lead of 100000 moves GetTickCount at least that far ahead of start; a lead of zero brings it
// back to less than that, both measured from the same start.
TEST(TickCountTest, LeadMovesTheCountAheadAndZeroRestoresIt) {
    const DWORD start = GetTickCount();
    SetTickCountLead(100000);
    const DWORD ahead = GetTickCount() - start;
    SetTickCountLead(0);
    const DWORD back = GetTickCount() - start;
    EXPECT_GE(ahead, 100000u);
    EXPECT_LT(back, 100000u);
}

// Zero-initialising leaves wDayOfWeek at 0 unless a caller sets it.
SYSTEMTIME MakeTime(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
    SYSTEMTIME st{};
    st.wYear = y; st.wMonth = mo; st.wDay = d; st.wHour = h; st.wMinute = mi; st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// struct tm counts years from 1900 and months from 0, hence the offsets.
void ExpectSameDay(const SYSTEMTIME& st, const std::tm& tm) {
    EXPECT_EQ(st.wYear, tm.tm_year + 1900);
    EXPECT_EQ(st.wMonth, tm.tm_mon + 1);
    EXPECT_EQ(st.wDay, tm.tm_mday);
    EXPECT_EQ(st.wDayOfWeek, tm.tm_wday);
}

TEST(ClockTest, OverridesPinTheTimeAndNullRestoresTheClock) {
    struct Case { void (*set)(const SYSTEMTIME*); void (*get)(SYSTEMTIME*); std::tm* (*conv)(const std::time_t*, std::tm*); };
    // Each case pairs an override setter, the getter it affects, and the C conversion of the same
    // clock, local or UTC.
    for (const Case& c : {Case{SetLocalTimeOverride, GetLocalTime, localtime_r},
                          Case{SetSystemTimeOverride, GetSystemTime, gmtime_r}}) {
        const SYSTEMTIME fixed = MakeTime(2009, 5, 9, 9, 5, 3, 42);
        c.set(&fixed);
        SYSTEMTIME got{};
        c.get(&got);
        EXPECT_EQ(got.wYear, 2009);
        EXPECT_EQ(got.wHour, 9);
        EXPECT_EQ(got.wMilliseconds, 42);
        // A null pointer ends the override; the getter must then agree with time() on the date,
        // with milliseconds back in range.
        c.set(nullptr);
        c.get(&got);
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        c.conv(&now, &tm);
        ExpectSameDay(got, tm);
        EXPECT_LT(got.wMilliseconds, 1000);
    }
}

// 2024 and 2000 are leap years, 1900 and 2023 are not; month 0, month 13, 31 April and hour 24 are
// invalid, as are the all-zero date and a default CDateTime.
TEST(DateTimeTest, Validity) {
    struct Case { int y, mo, d, h, mi, s; bool valid; };
    const Case cases[] = {
        {2024, 2, 29, 0, 0, 0, true},   {2023, 2, 29, 0, 0, 0, false}, {1900, 2, 29, 0, 0, 0, false},
        {2000, 2, 29, 0, 0, 0, true},   {2024, 13, 1, 0, 0, 0, false}, {2024, 0, 1, 0, 0, 0, false},
        {2024, 4, 31, 0, 0, 0, false},  {0, 0, 0, 0, 0, 0, false},     {2024, 1, 1, 24, 0, 0, false},
        {2024, 12, 31, 23, 59, 59, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s).IsValid(), c.valid)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
    EXPECT_FALSE(CDateTime().IsValid());
    // An invalid date formats as an empty string.
    EXPECT_EQ(CDateTime(2023, 2, 29).Format(u"%Y.%m.%d"), CString());
}

// Day 0 is midnight, 30 December 1899, so 1 January 1900 is day 2; 12:00 adds 0.5 and 18:00 adds
// 0.75. Below zero the fraction still counts forward: -1.25 is day -1 (29 December) plus 0.25,
// that is 06:00.
TEST(DateTimeTest, DayNumbersCountFromTheEndOf1899) {
    struct Case { int y, mo, d, h, mi, s; double dayNumber; };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},   {1900, 1, 1, 0, 0, 0, 2.0},      {2000, 1, 1, 0, 0, 0, 36526.0},
        {2000, 1, 1, 12, 0, 0, 36526.5}, {1899, 12, 29, 6, 0, 0, -1.25}, {2024, 3, 5, 18, 0, 0, 45356.75},
    };
    for (const Case& c : cases) {
        const CDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_DOUBLE_EQ(dt.GetDayNumber(), c.dayNumber) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(CDateTime::FromDayNumber(c.dayNumber), dt) << c.dayNumber;
    }
    // A fraction a hair below midnight rounds to the next day, not to 24:00:00.
    EXPECT_EQ(CDateTime::FromDayNumber(36526.9999999), CDateTime(2000, 1, 2));
    // A value far outside the calendar gives an invalid date instead of a wrapped one.
    EXPECT_FALSE(CDateTime::FromDayNumber(1e300).IsValid());
}

TEST(DateTimeTest, FormatAndDayOfWeek) {
    const CDateTime dt(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(dt.Format(u"%Y.%m.%d"), CString(u"2024.03.05"));
    EXPECT_EQ(dt.Format(u"%y%m%d_%H%M%S 100%%"), CString(u"240305_070809 100%"));
    EXPECT_EQ(dt.GetDayOfWeek(), 2);  // Tuesday
    // 1 January 2000 was a Saturday and reads 6, so Sunday is 0.
    EXPECT_EQ(CDateTime(2000, 1, 1).GetDayOfWeek(), 6);
    // The brace order is year, month, day of week, day, hour, minute, second, milliseconds; the 0
    // is the day of week and the 500 ms is not kept.
    EXPECT_EQ(CDateTime(SYSTEMTIME{2024, 3, 0, 5, 7, 8, 9, 500}), dt) << "milliseconds are dropped";
}

TEST(DateTimeTest, OrderingFollowsTheCalendar) {
    EXPECT_LT(CDateTime(2023, 12, 31, 23, 59, 59), CDateTime(2024, 1, 1));
    EXPECT_LT(CDateTime(2024, 1, 1, 0, 0, 1), CDateTime(2024, 1, 1, 0, 1, 0));
    // A default CDateTime orders before any valid date, even in year 100.
    EXPECT_LT(CDateTime(), CDateTime(100, 1, 1));
    EXPECT_NE(CDateTime(2024, 1, 1), CDateTime(2024, 1, 2));
}

}  // namespace
