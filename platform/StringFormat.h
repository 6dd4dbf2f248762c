// printf-style formatting for CString::Format.
//
// Arguments are captured type-safely, so a mismatched or missing argument can never
// read stray memory: it formats as 0 or as empty text. The conversions follow the C
// runtime's printf with '.' as the decimal point whatever the locale, and with the
// integer widths of the platform the formats were written for: without "ll" an
// integer conversion takes 32 bits ("%x" of -1 is "ffffffff"), "h" takes 16 and
// "hh" 8. "%s" takes a CString, a char16_t pointer or UTF-8 text, "%c" one code unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Export.h"

class CString;

class KVTLL_EXPORT FormatArg {
public:
    enum class Kind { None, Int, UInt, Double, Text, Utf8 };

    FormatArg() = default;
    template <typename T>
        requires(std::is_integral_v<T> && std::is_signed_v<T>)
    FormatArg(T v) : m_kind(Kind::Int), m_int(v) {}
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_signed_v<T>)
    FormatArg(T v) : m_kind(Kind::UInt), m_uint(v) {}
    template <typename T>
        requires std::is_enum_v<T>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(float v) : m_kind(Kind::Double), m_double(v) {}
    FormatArg(double v) : m_kind(Kind::Double), m_double(v) {}
    FormatArg(long double v) : m_kind(Kind::Double), m_double(static_cast<double>(v)) {}
    FormatArg(const char16_t* v) : m_kind(Kind::Text), m_text(v ? v : u""), m_isNull(v == nullptr) {}
    FormatArg(char16_t* v) : FormatArg(static_cast<const char16_t*>(v)) {}
    FormatArg(std::u16string_view v) : m_kind(Kind::Text), m_text(v) {}
    FormatArg(const std::u16string& v) : m_kind(Kind::Text), m_text(v) {}
    FormatArg(const CString& v);
    FormatArg(const char* v) : m_kind(Kind::Utf8), m_utf8(v ? v : ""), m_isNull(v == nullptr) {}
    FormatArg(const std::string& v) : m_kind(Kind::Utf8), m_utf8(v) {}

    Kind kind() const { return m_kind; }
    int64_t AsInt() const;
    double AsDouble() const;
    std::u16string AsText() const;
    bool IsNullText() const { return m_isNull; }

private:
    Kind m_kind = Kind::None;
    int64_t m_int = 0;
    uint64_t m_uint = 0;
    double m_double = 0.0;
    std::u16string_view m_text;
    std::string_view m_utf8;
    bool m_isNull = false;
};

// Formats `format` with `count` arguments from `args`.
KVTLL_EXPORT std::u16string FormatString(std::u16string_view format, const FormatArg* args, size_t count);
