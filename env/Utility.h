// CUtility: static helpers for number parsing, text conversion, dates, time differences
// and registry reads, shared by every subsystem.
#pragma once

#include "platform/DateTime.h"
#include "platform/Export.h"
#include "platform/RegistryKey.h"
#include "platform/String.h"
#include "platform/Types.h"

class KVTLL_EXPORT CUtility {
public:
    CUtility() = default;
    virtual ~CUtility() = default;

    // Hexadecimal text to a number: an optional leading "0x"/"0X", then hex digits up to
    // the first other character. Only the low 32 bits are kept; longer inputs wrap.
    static int _httoi(const char16_t* text);
    // Decimal text to an int: leading blanks and a sign accepted, reading stops at the first
    // non-digit, 0 when there is no digit. Values beyond the int range are clamped.
    static int StrToIntW(const char16_t* text);
    // Decimal (or C hexadecimal) floating-point text to a double, always with '.' as the
    // decimal point whatever the process locale; 0 when nothing can be read.
    static double StrToDouble(const char16_t* text);
    // The same three read from narrow (UTF-8) text, as model files hold it: the same value
    // as the wide form of the same text.
    static int HexToIntA(const char* text);
    static int StrToIntA(const char* text);
    static double StrToDoubleA(const char* text);
    // The whole text in the narrow (UTF-8) encoding in a new zero-terminated buffer that
    // the caller frees with delete[]. For an empty text `out` is left untouched.
    static void UnicodeToAnsi(const CString& text, char*& out);
    // Milliseconds from start to end by time of day only; an interval across midnight
    // therefore comes out negative.
    static long TimeDiff(SYSTEMTIME start, SYSTEMTIME end);
    // Today's local date as "yyyy.mm.dd".
    static void GetDate(CString& out);
    // Parses "year.month.day" into a date at midnight. The text is consumed: on return it
    // holds the day part only.
    static CDateTime GetDateTimeObject(CString& text);
    // Number of decimal digits of the integer part (truncated towards zero); 0 when that
    // part is 0 or the value is not finite.
    static int GetDigits(double value);
    // The user's desktop folder, or empty text when there is none. The owner window is not
    // needed on this platform.
    static void GetDesktopFolder(void* owner, CString& out);
    // A registry value as text, looked up by enumerating the key's values and comparing
    // names ignoring case; empty when the key or the value is missing. `size` is ignored:
    // values of any length are returned whole.
    static CString GetRegValue(HKEY root, CString subKey, CString valueName, unsigned long size);
    // A 32-bit registry value; 0 when the key cannot be opened or the value cannot be read
    // as a 32-bit number (callers rely on 0, so `defaultValue` is not returned).
    static unsigned long GetRegDWORDValue(HKEY root, CString subKey, CString valueName,
                                          unsigned long defaultValue);
    // Like GetRegValue, but tells a missing key or value (false, `out` unchanged) apart
    // from a value that is present and empty.
    static bool ReadRegText(HKEY root, const CString& subKey, const CString& valueName, CString& out);
};
