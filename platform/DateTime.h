// Calendar values of the exported interface: the platform's SYSTEMTIME record and the
// date-time value the helpers hand to hosts. The clock functions that fill them are the
// library's own (platform/Time.h), so a host keeps its own names for those.
#pragma once

#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <compare>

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

// A calendar date and time of day to the second, as the exported interface passes dates.
// A value built from impossible components (month 13, 30 February, year 0) is invalid;
// an invalid value compares below every valid one and formats as empty text.
// The day number ("OLE date") counts days since 30 December 1899, with the time of day
// as the fraction, which is how ECU date settings and the date fields store it.
class KVTLL_EXPORT CDateTime {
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
