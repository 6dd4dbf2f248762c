/*
 * Supplies the library's clocks and its date-time value. GetTickCount is the low 32 bits of the
 * steady clock in milliseconds plus a test lead. GetLocalTime and GetSystemTime return a pinned
 * SYSTEMTIME while one is set, and otherwise read the system clock. CDateTime checks its fields
 * once at construction and converts between those fields and day numbers counted from 1899-12-30,
 * through a days-since-1970 count. It also derives the weekday, formats text and builds a sortable
 * integer key.
 */
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Guards both override slots. It is held only while a slot is read or written, never around the
// clock read.
std::mutex g_overrideMutex;
std::optional<SYSTEMTIME> g_localOverride;
std::optional<SYSTEMTIME> g_systemOverride;
// Added to every GetTickCount result; relaxed order is enough because nothing else is published
// with it.
std::atomic<DWORD> g_tickLead{0};

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so that a leap day falls at the end of the year; January and
    // February belong to the previous year.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Negative years round down, so every era's year-of-era
    // stays within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4*146097 + 135080 = 719468,
    // and subtracting 719468 leaves 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 becomes 0000-03-01, which is split into era, year of era and
// March-based day, then mapped back to months 1..12. z = 0 gives 1970, 1, 1.
void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr long long kDayNumberEpoch = -25569;  // 1899-12-30 in days from 1970-01-01

// month must be 1..12 to index the table; the constructor calls this only after month has passed
// that range check. Leap rule: 2000 has 29 days in February, 1900 has 28.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Takes one clock reading, so the calendar fields (from whole seconds) and the millisecond
// remainder describe the same instant.
void ReadClock(SYSTEMTIME* out, bool local) {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    if (local)
        localtime_r(&secs, &tm);
    else
        gmtime_r(&secs, &tm);
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms % 1000);
}

// A set override is copied under the lock; the clock itself is read after the lock is released.
void GetTime(SYSTEMTIME* out, const std::optional<SYSTEMTIME>& override, bool local) {
    if (!out) return;
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (override) {
            *out = *override;
            return;
        }
    }
    ReadClock(out, local);
}

// A null pointer clears the slot, and the getter returns to the clock.
void SetOverride(std::optional<SYSTEMTIME>& slot, const SYSTEMTIME* fixed) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (fixed)
        slot = *fixed;
    else
        slot.reset();
}

}  // namespace

// The addition wraps modulo 2^32: with a steady count of 4294967300 ms the low bits are 4, and a
// lead of 10 gives 14.
DWORD GetTickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Keeps the low 32 bits; the lead wraps with them.
    return static_cast<DWORD>(static_cast<unsigned long long>(ms)) + g_tickLead.load(std::memory_order_relaxed);
}

void SetTickCountLead(DWORD ms) { g_tickLead.store(ms, std::memory_order_relaxed); }

void Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void GetLocalTime(SYSTEMTIME* out) { GetTime(out, g_localOverride, true); }
void GetSystemTime(SYSTEMTIME* out) { GetTime(out, g_systemOverride, false); }
void SetLocalTimeOverride(const SYSTEMTIME* fixed) { SetOverride(g_localOverride, fixed); }
void SetSystemTimeOverride(const SYSTEMTIME* fixed) { SetOverride(g_systemOverride, fixed); }

// Accepts years 100..9999 and real calendar days only, so 1900-02-29 and a second of 60 are
// rejected. When invalid, no field is assigned, and the getters below return -1, 0.0 or an empty
// string.
CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second) {
    m_bValid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
               day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
               minute <= 59 && second >= 0 && second <= 59;
    if (m_bValid) {
        m_nYear = year;
        m_nMonth = month;
        m_nDay = day;
        m_nHour = hour;
        m_nMinute = minute;
        m_nSecond = second;
    }
}

// wDayOfWeek and wMilliseconds are dropped; the weekday is recomputed by GetDayOfWeek.
CDateTime::CDateTime(const SYSTEMTIME& st)
    : CDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond) {}

CDateTime CDateTime::GetCurrentTime() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return CDateTime(st);
}

CDateTime CDateTime::GetCurrentUtcTime() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return CDateTime(st);
}

CDateTime CDateTime::FromDayNumber(double days) {
    // 3.0e6 days is roughly 8200 years either way. Non-finite or larger values give a default
    // CDateTime, and results outside years 100..9999 fail in the constructor.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return CDateTime();
    // The integer part counts days (also before the epoch); the fraction is always the
    // time of day, whatever the sign.
    const double whole = std::trunc(days);
    // fabs keeps the fraction as time of day below zero: -1.25 gives whole -1 and 21600 s, that is
    // 1899-12-29 06:00.
    long long secondsOfDay = std::llround(std::fabs(days - whole) * 86400.0);
    long long dayCount = static_cast<long long>(whole);
    // 0.9999999 gives 86399.99 s, which rounds to 86400, so the result is 1899-12-31 00:00:00.
    if (secondsOfDay >= 86400) {  // rounding reached the next midnight, one day later
        secondsOfDay -= 86400;
        dayCount += 1;
    }
    int y = 0, m = 0, d = 0;
    CivilFromDays(dayCount + kDayNumberEpoch, y, m, d);
    return CDateTime(y, m, d, static_cast<int>(secondsOfDay / 3600), static_cast<int>(secondsOfDay / 60 % 60),
                     static_cast<int>(secondsOfDay % 60));
}

int CDateTime::GetDayOfWeek() const {
    if (!m_bValid) return -1;
    const long long days = DaysFromCivil(m_nYear, static_cast<unsigned>(m_nMonth), static_cast<unsigned>(m_nDay));
    // For days before 1970, days % 7 is negative (-6..6), and adding 11 keeps the value positive.
    // Sunday is 0: 1970-01-04 is day 3, and (3 + 11) % 7 = 0.
    return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

double CDateTime::GetDayNumber() const {
    if (!m_bValid) return 0.0;
    const long long days =
        DaysFromCivil(m_nYear, static_cast<unsigned>(m_nMonth), static_cast<unsigned>(m_nDay)) - kDayNumberEpoch;
    const double fraction = (m_nHour * 3600 + m_nMinute * 60 + m_nSecond) / 86400.0;
    // Mirrors FromDayNumber: before 1899-12-30 the fraction is subtracted, so 1899-12-29 06:00
    // gives -1.25 and converts back unchanged.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

CString CDateTime::Format(const CString& format) const {
    CString out;
    if (!m_bValid) return out;
    for (int i = 0; i < format.GetLength(); ++i) {
        const char16_t ch = format[i];
        // A lone % at the end of the format is copied as it is.
        if (ch != u'%' || i + 1 >= format.GetLength()) {
            out += ch;
            continue;
        }
        switch (format[++i]) {
        case u'Y': out.AppendFormat(u"%04d", m_nYear); break;
        case u'y': out.AppendFormat(u"%02d", m_nYear % 100); break;
        case u'm': out.AppendFormat(u"%02d", m_nMonth); break;
        case u'd': out.AppendFormat(u"%02d", m_nDay); break;
        case u'H': out.AppendFormat(u"%02d", m_nHour); break;
        case u'M': out.AppendFormat(u"%02d", m_nMinute); break;
        case u'S': out.AppendFormat(u"%02d", m_nSecond); break;
        case u'%': out += u'%'; break;
        // An unknown specifier is kept together with its %, so "%q" stays "%q".
        default: out += u'%'; out += format[i]; break;
        }
    }
    return out;
}

long long CDateTime::Key() const {
    if (!m_bValid) return -1;
    // Mixed radix with month slot 13 and day slot 32: it leaves gaps but grows strictly with time,
    // so keys compare like the times. Invalid values give -1, below every valid key.
    return ((((m_nYear * 13LL + m_nMonth) * 32 + m_nDay) * 24 + m_nHour) * 60 + m_nMinute) * 60 + m_nSecond;
}
