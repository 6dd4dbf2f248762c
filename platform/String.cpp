/*
 * Implements CString as a wrapper around a UTF-16 std::u16string, with conversion to and from
 * UTF-8 and helpers for slicing, searching, trimming, replacing and comparing. Malformed input
 * does not stop a conversion: invalid UTF-8 sequences and unpaired surrogates become
 * kReplacementChar. Index arguments are clamped or checked, so positions out of range give empty
 * results or -1. Case mapping and comparison without regard to case work one UTF-16 unit at a time
 * through ToLowerChar and ToUpperChar.
 */
#include "platform/String.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The code point's range decides the byte count: U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsIn(char16_t ch, std::u16string_view set) { return set.find(ch) != std::u16string_view::npos; }

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // U+1F600, which is then written as four bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacementChar;  // lone surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07;
        } else {
            out.push_back(kReplacementChar);
            ++i;
            continue;
        }
        // The whole sequence must fit inside the text before its continuation bytes are read.
        bool ok = i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        // These minimums reject overlong forms. C0 80 decodes to 0, which is below 0x80, so it is
        // rejected.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacementChar);
            // Only the lead byte is consumed, so the bytes after it are examined again as the
            // start of new sequences.
            ++i;
            continue;
        }
        // Code points above U+FFFF are split back into a surrogate pair.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

bool IsSpaceChar(char16_t ch) {
    // Covers ASCII space, tab through carriage return (09 to 0D), the no-break space and the
    // ideographic space.
    return ch == u' ' || (ch >= 0x09 && ch <= 0x0D) || ch == 0xA0 || ch == 0x3000;
}

CString::CString(const char16_t* text) {
    if (text) m_str = text;
}

CString::CString(const char16_t* text, int length) {
    if (text && length > 0) m_str.assign(text, static_cast<size_t>(length));
}

CString::CString(char16_t ch, int repeat) {
    if (repeat > 0) m_str.assign(static_cast<size_t>(repeat), ch);
}

CString::CString(const char* utf8) {
    if (utf8) m_str = Utf8ToUtf16(utf8);
}

CString CString::FromUtf8(std::string_view utf8) { return CString(Utf8ToUtf16(utf8)); }

// A wchar_t above 0xFFFF is split into a surrogate pair; values of 0xFFFF or below pass through as
// single units.
CString CString::FromWide(const wchar_t* text) {
    CString result;
    for (const wchar_t* p = text; p && *p; ++p) {
        const auto code = static_cast<char32_t>(*p);
        if (code > 0xFFFF) {
            result += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return result;
}

CString& CString::SetUtf8(std::string_view utf8) {
    // Fast path: each byte is stored as one unit, and seen collects every bit that was set so that
    // a single test afterwards shows whether any byte was 0x80 or above.
    m_str.resize(utf8.size());
    unsigned char seen = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        seen |= byte;
        m_str[i] = byte;
    }
    // Any byte outside ASCII: converted again properly.
    if (seen >= 0x80) m_str = Utf8ToUtf16(utf8);
    return *this;
}

std::string CString::ToUtf8() const { return Utf16ToUtf8(m_str); }

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Negative values are raised to 0 and count is cut to what remains: "abc".Mid(1, 10) gives "bc",
// and "abc".Mid(5) gives "".
CString CString::Mid(int first, int count) const {
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first >= GetLength()) return CString();
    count = std::min(count, GetLength() - first);
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

int CString::Find(char16_t ch, int start) const {
    // The character search rejects start == length. The substring overload allows it, so searching
    // for an empty CString at the end returns the length.
    if (start < 0 || start >= GetLength()) return -1;
    const size_t pos = m_str.find(ch, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const CString& sub, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    const size_t pos = m_str.find(sub.m_str, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char16_t ch) const {
    const size_t pos = m_str.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const CString& chars) const {
    const size_t pos = m_str.find_first_of(chars.m_str);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Compare(const CString& other) const {
    // The result is normalised to -1, 0 or 1, whatever magnitude compare returned.
    const int c = m_str.compare(other.m_str);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(const CString& other) const {
    const size_t n = std::min(m_str.size(), other.m_str.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t a = ToLowerChar(m_str[i]);
        const char16_t b = ToLowerChar(other.m_str[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    // When one string is a prefix of the other ignoring case, the shorter one sorts first.
    if (m_str.size() == other.m_str.size()) return 0;
    return m_str.size() < other.m_str.size() ? -1 : 1;
}

CString& CString::MakeUpper() {
    for (auto& ch : m_str) ch = ToUpperChar(ch);
    return *this;
}

CString& CString::MakeLower() {
    for (auto& ch : m_str) ch = ToLowerChar(ch);
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const CString& chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && IsSpaceChar(m_str[i])) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(char16_t ch) { return TrimLeft(CString(ch)); }

CString& CString::TrimLeft(const CString& chars) {
    size_t i = 0;
    while (i < m_str.size() && IsIn(m_str[i], chars.m_str)) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && IsSpaceChar(m_str[n - 1])) --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(char16_t ch) { return TrimRight(CString(ch)); }

CString& CString::TrimRight(const CString& chars) {
    size_t n = m_str.size();
    while (n > 0 && IsIn(m_str[n - 1], chars.m_str)) --n;
    m_str.resize(n);
    return *this;
}

int CString::Replace(char16_t oldCh, char16_t newCh) {
    int count = 0;
    for (auto& ch : m_str) {
        if (ch == oldCh) {
            ch = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const CString& oldText, const CString& newText) {
    // An empty pattern returns 0, since searching for it would match at every position.
    if (oldText.IsEmpty()) return 0;
    int count = 0;
    std::u16string out;
    size_t pos = 0;
    for (;;) {
        // Matches are found left to right and do not overlap: replacing "aa" with "b" in "aaa"
        // gives "ba".
        const size_t hit = m_str.find(oldText.m_str, pos);
        if (hit == std::u16string::npos) break;
        out.append(m_str, pos, hit - pos);
        out += newText.m_str;
        pos = hit + oldText.m_str.size();
        ++count;
    }
    // With no match, m_str is left exactly as it was.
    if (count == 0) return 0;
    out.append(m_str, pos, std::u16string::npos);
    m_str = std::move(out);
    return count;
}

int CString::Remove(char16_t ch) {
    const auto old = m_str.size();
    std::erase(m_str, ch);
    return static_cast<int>(old - m_str.size());
}

int CString::Insert(int index, const CString& text) {
    index = std::clamp(index, 0, GetLength());
    m_str.insert(static_cast<size_t>(index), text.m_str);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    // erase limits count to the characters that remain, so Delete(1, 100) on "abc" leaves "a".
    if (count > 0 && index < GetLength()) m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}
