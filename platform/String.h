// CString: the library's wide string, a sequence of UTF-16 code units (char16_t).
//
// Host-facing texts, model texts and log texts are all CStrings. Conversions to and
// from UTF-8 happen only at the edges (file names for the OS, console output).
// Case operations and case-insensitive comparison act on ASCII letters and on the
// Latin-1 range; other code units are compared as they are.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Export.h"

class KVTLL_EXPORT CString {
public:
    CString() = default;
    CString(const char16_t* text);                 // null gives an empty string
    CString(const char16_t* text, int length);
    CString(std::u16string text) : m_str(std::move(text)) {}
    CString(std::u16string_view text) : m_str(text) {}
    CString(char16_t ch, int repeat = 1);
    // Narrow text is UTF-8 (invalid sequences become U+FFFD).
    CString(const char* utf8);
    CString(const std::string& utf8) : CString(utf8.c_str()) {}

    static CString FromUtf8(std::string_view utf8);
    // Wide text of the host (whole code points; those beyond 16 bits become surrogate
    // pairs); null gives an empty string.
    static CString FromWide(const wchar_t* text);
    // Replaces the text with UTF-8 text, keeping the buffer: ASCII (nearly every text of
    // the library's files) is widened in one vectorised pass.
    CString& SetUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    // Access
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char16_t GetAt(int index) const { return m_str.at(static_cast<size_t>(index)); }
    void SetAt(int index, char16_t ch) { m_str.at(static_cast<size_t>(index)) = ch; }
    char16_t operator[](int index) const { return GetAt(index); }
    const char16_t* GetString() const { return m_str.c_str(); }
    operator const char16_t*() const { return m_str.c_str(); }
    const std::u16string& str() const { return m_str; }
    std::u16string& str() { return m_str; }
    std::u16string_view view() const { return m_str; }

    // Sub-strings; out-of-range counts are clamped as the framework does.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    // Search: index of the first match at or after start, or -1.
    int Find(char16_t ch, int start = 0) const;
    int Find(const CString& sub, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const CString& chars) const;

    // Comparison
    int Compare(const CString& other) const;
    int CompareNoCase(const CString& other) const;
    // Inline and without a temporary: element and attribute names are compared this way
    // tens of thousands of times while a model loads.
    bool EqualsNoCase(std::u16string_view other) const;
    bool EqualsNoCase(const CString& other) const { return EqualsNoCase(other.view()); }
    bool EqualsNoCase(const char16_t* other) const { return EqualsNoCase(std::u16string_view(other ? other : u"")); }

    // Modification; each returns *this so calls can be chained.
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();                       // white space on both ends
    CString& Trim(char16_t ch);
    CString& Trim(const CString& chars);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(const CString& chars);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(const CString& chars);
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(const CString& oldText, const CString& newText);
    int Remove(char16_t ch);
    int Insert(int index, const CString& text);
    int Delete(int index, int count = 1);
    void Append(const CString& text) { m_str += text.m_str; }
    void AppendChar(char16_t ch) { m_str.push_back(ch); }

    // printf-style formatting, see StringFormat.h for the conversions supported.
    template <typename... Args>
    void Format(const CString& format, const Args&... args);
    template <typename... Args>
    void AppendFormat(const CString& format, const Args&... args);

    CString& operator+=(const CString& text) { m_str += text.m_str; return *this; }
    CString& operator+=(const char16_t* text) { if (text) m_str += text; return *this; }
    CString& operator+=(char16_t ch) { m_str.push_back(ch); return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const char16_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const char16_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, char16_t b) { CString r(a); r += b; return r; }
    friend CString operator+(char16_t a, const CString& b) { CString r(a); r += b; return r; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.m_str == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_str <=> b.m_str; }

private:
    std::u16string m_str;
};

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// UTF conversions used at the edges.
KVTLL_EXPORT std::string Utf16ToUtf8(std::u16string_view text);
KVTLL_EXPORT std::u16string Utf8ToUtf16(std::string_view text);

// ASCII/Latin-1 case folding of one code unit.
constexpr char16_t ToUpperChar(char16_t ch) {
    if ((ch >= u'a' && ch <= u'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) return static_cast<char16_t>(ch - 32);
    return ch;
}
constexpr char16_t ToLowerChar(char16_t ch) {
    if ((ch >= u'A' && ch <= u'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) return static_cast<char16_t>(ch + 32);
    return ch;
}
KVTLL_EXPORT bool IsSpaceChar(char16_t ch);
constexpr bool IsDigitChar(char16_t ch) { return ch >= u'0' && ch <= u'9'; }
constexpr bool IsHexDigitChar(char16_t ch) {
    return IsDigitChar(ch) || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
}
// What stands for a character that could not be read.
constexpr char16_t kReplacementChar = 0xFFFD;

inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ToLowerChar(a[i]) != ToLowerChar(b[i])) return false;
    return true;
}

inline bool CString::EqualsNoCase(std::u16string_view other) const { return ::EqualsNoCase(m_str, other); }

#include "platform/StringFormat.h"

template <typename... Args>
void CString::Format(const CString& format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    m_str = FormatString(format.view(), list, sizeof...(Args));
}

template <typename... Args>
void CString::AppendFormat(const CString& format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    m_str += FormatString(format.view(), list, sizeof...(Args));
}
