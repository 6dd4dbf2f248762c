#include "env/Utility.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace {

int HexDigitValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

// The C locale, so that number texts read the same whatever locale the host set.
locale_t ClassicLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

namespace {

// Code units as numbers; narrow (UTF-8) text is read byte by byte.
unsigned Unit(char ch) { return static_cast<unsigned char>(ch); }
unsigned Unit(char16_t ch) { return ch; }

template <typename Ch>
int ReadHex(const Ch* text) {
    if (!text) return 0;
    const Ch* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uint32_t result = 0;  // unsigned, so that long inputs wrap instead of overflowing
    for (int digit; (digit = HexDigitValue(ToUpperChar(static_cast<char16_t>(Unit(*p))))) >= 0; ++p)
        result = result * 16 + static_cast<uint32_t>(digit);
    return static_cast<int>(result);
}

// An optional sign and the digits after it, clamped to the int range.
template <typename Ch>
int ReadSignedDecimal(const Ch* p) {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;  // clamped below anyway
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Plain decimal text ("6500", "-0.25") is what model files hold. With at most 15 digits the
// digits and the power of ten are exact doubles, and the one division rounds correctly:
// the same value strtod gives, at a fraction of its cost. Anything else is left to strtod.
template <typename Ch>
bool ReadPlainDecimal(const Ch* text, size_t length, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int kMaxDigits = 15;
    size_t i = 0;
    const bool bNegative = length > 0 && text[0] == '-';
    if (length > 0 && (text[0] == '-' || text[0] == '+')) ++i;
    uint64_t digits = 0;
    int nDigits = 0;
    int nFraction = 0;
    bool bPoint = false;
    for (; i < length; ++i) {
        if (text[i] == '.' && !bPoint) {
            bPoint = true;
            continue;
        }
        if (text[i] < '0' || text[i] > '9' || ++nDigits > kMaxDigits) return false;
        digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
        if (bPoint) ++nFraction;
    }
    if (nDigits == 0) return false;
    value = static_cast<double>(digits) / kPowersOfTen[nFraction];
    if (bNegative) value = -value;
    return true;
}

// Number texts are ASCII; the first other code unit ends the number anyway.
template <typename Ch>
double ReadDouble(const Ch* text) {
    if (!text) return 0.0;
    size_t length = 0;
    while (text[length] != 0 && Unit(text[length]) < 0x80) ++length;
    double value = 0.0;
    if (ReadPlainDecimal(text, length, value)) return value;
    // Real number texts are short and narrowed on the stack.
    char buffer[64];
    std::string longText;
    char* ascii = length < sizeof(buffer) ? buffer : (longText.resize(length), longText.data());
    for (size_t i = 0; i < length; ++i) ascii[i] = static_cast<char>(text[i]);
    ascii[length] = 0;
    return strtod_l(ascii, nullptr, ClassicLocale());
}

}  // namespace

int CUtility::_httoi(const char16_t* text) { return ReadHex(text); }

int CUtility::HexToIntA(const char* text) { return ReadHex(text); }

int CUtility::StrToIntW(const char16_t* text) {
    if (!text) return 0;
    const char16_t* p = text;
    while (IsSpaceChar(*p)) ++p;
    return ReadSignedDecimal(p);
}

int CUtility::StrToIntA(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D)) ++p;
    // Blanks beyond ASCII are known in UTF-16 only.
    if (Unit(*p) >= 0x80) return StrToIntW(CString::FromUtf8(text));
    return ReadSignedDecimal(p);
}

double CUtility::StrToDouble(const char16_t* text) { return ReadDouble(text); }

double CUtility::StrToDoubleA(const char* text) { return ReadDouble(text); }

void CUtility::UnicodeToAnsi(const CString& text, char*& out) {
    const std::string narrow = text.ToUtf8();
    if (narrow.empty()) return;
    out = new char[narrow.size() + 1];
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
}

long CUtility::TimeDiff(SYSTEMTIME start, SYSTEMTIME end) {
    const auto msOfDay = [](const SYSTEMTIME& t) {
        return t.wHour * 3600000L + t.wMinute * 60000L + t.wSecond * 1000L + t.wMilliseconds;
    };
    return msOfDay(end) - msOfDay(start);
}

void CUtility::GetDate(CString& out) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    out.Format(u"%02d%s%02d%s%02d", now.wYear, u".", now.wMonth, u".", now.wDay);
}

CDateTime CUtility::GetDateTimeObject(CString& text) {
    // Each part ends at the next '.'; a missing '.' leaves the later parts empty (0).
    const auto takePart = [&text]() {
        const int dot = text.Find(u'.');
        const CString part = dot < 0 ? text : text.Left(dot);
        text = dot < 0 ? CString() : text.Mid(dot + 1);
        return StrToIntW(part);
    };
    const int year = takePart();
    const int month = takePart();
    const int day = StrToIntW(text);
    return CDateTime(year, month, day);
}

int CUtility::GetDigits(double value) {
    if (!std::isfinite(value)) return 0;
    const double integerPart = std::trunc(std::fabs(value));
    if (integerPart < 1.0) return 0;
    // The exact decimal expansion: repeated division by ten would round large values.
    char buffer[400];  // DBL_MAX has 309 digits
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), integerPart, std::chars_format::fixed, 0);
    return static_cast<int>(result.ptr - buffer);
}

void CUtility::GetDesktopFolder(void* /*owner*/, CString& out) {
    out = ::GetDesktopFolder();
}

bool CUtility::ReadRegText(HKEY root, const CString& subKey, const CString& valueName, CString& out) {
    HKEY key = nullptr;
    if (RegOpenKeyW(root, subKey, &key) != ERROR_SUCCESS) return false;
    bool found = false;
    CString name;
    DWORD type = 0;
    std::vector<BYTE> data;
    for (DWORD index = 0; RegEnumValueW(key, index, name, &type, data) == ERROR_SUCCESS; ++index) {
        if (name.CompareNoCase(valueName) == 0) {
            out = RegDataToString(data);
            found = true;
            break;
        }
    }
    RegCloseKey(key);
    return found;
}

CString CUtility::GetRegValue(HKEY root, CString subKey, CString valueName, unsigned long /*size*/) {
    CString value;
    ReadRegText(root, subKey, valueName, value);
    return value;
}

unsigned long CUtility::GetRegDWORDValue(HKEY root, CString subKey, CString valueName,
                                         unsigned long /*defaultValue*/) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD type = 0;
    std::vector<BYTE> data;
    const LONG status = RegQueryValueExW(key, valueName, &type, data);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || data.size() < 4) return 0;
    return static_cast<unsigned long>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
}
