// Clocks and date-time values.
//
// GetTickCount is a 32-bit millisecond count on the monotonic clock: it never jumps
// with the wall clock and wraps after about 49.7 days, so callers measure intervals
// by unsigned subtraction (now - start). Local and system (UTC) time come as
// SYSTEMTIME; tests pin either of them with the override hooks so that names and
// texts that carry the time become predictable, and move the tick count ahead so that
// an age or a silence is reached without waiting it out.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <compare>

DWORD GetTickCount();
void Sleep(DWORD ms);
// Test hook: the tick count runs ms ahead of the monotonic clock from now on (it keeps
// running, so waits measured on it still end); 0 restores the plain clock.
void SetTickCountLead(DWORD ms);

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;       // 1 = January
    WORD wDayOfWeek;   // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);  // UTC
// Test hooks: while set, the getter above returns the fixed time; null restores the clock.
void SetLocalTimeOverride(const SYSTEMTIME* fixed);
void SetSystemTimeOverride(const SYSTEMTIME* fixed);

// A calendar date and time of day to the second, as the exported interface passes dates.
// A value built from impossible components (month 13, 30 February, year 0) is invalid;
// an invalid value compares below every valid one and formats as empty text.
// The day number ("OLE date") counts days since 30 December 1899, with the time of day
// as the fraction, which is how ECU date settings and the date fields store it.
class CDateTime {
public:
    CDateTime() = default;  // invalid
    CDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    explicit CDateTime(const SYSTEMTIME& st);

    static CDateTime GetCurrentTime();     // local time
    static CDateTime GetCurrentUtcTime();
    static CDateTime FromDayNumber(double days);

    bool IsValid() const { return m_bValid; }
    int GetYear() const { return m_nYear; }
    int GetMonth() const { return m_nMonth; }
    int GetDay() const { return m_nDay; }
    int GetHour() const { return m_nHour; }
    int GetMinute() const { return m_nMinute; }
    int GetSecond() const { return m_nSecond; }
    int GetDayOfWeek() const;   // 0 = Sunday; -1 when invalid
    // Days since 30 December 1899 plus the fraction of the day; 0 when invalid.
    double GetDayNumber() const;

    // strftime-like: %Y %y %m %d %H %M %S and %%; other characters are copied.
    CString Format(const CString& format) const;

    friend bool operator==(const CDateTime& a, const CDateTime& b) { return a.Key() == b.Key(); }
    friend std::strong_ordering operator<=>(const CDateTime& a, const CDateTime& b) { return a.Key() <=> b.Key(); }

private:
    long long Key() const;

    bool m_bValid = false;
    int m_nYear = 0, m_nMonth = 0, m_nDay = 0, m_nHour = 0, m_nMinute = 0, m_nSecond = 0;
};
