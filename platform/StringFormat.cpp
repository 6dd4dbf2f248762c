/*
 * Turns a printf-style UTF-16 format and a list of captured FormatArg values into UTF-16 text.
 * FormatString walks the format once and parses each specification into a Spec holding flags,
 * width, precision, integer width and conversion. It takes arguments in order, and once the list
 * runs out it yields an empty FormatArg. Numeric conversions are rebuilt as narrow printf specs by
 * NarrowSpec, run through snprintf under a CLocaleScope, and then widened. %c and %s are built and
 * padded here by Pad without printf. Widths and precisions are clamped to kMaxFieldWidth before
 * anything is formatted.
 */
#include "platform/StringFormat.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>

#include "platform/CLocale.h"
#include "platform/String.h"

FormatArg::FormatArg(const CString& v) : m_kind(Kind::Text), m_text(v.view()) {}

// A UInt above INT64_MAX wraps to a negative value here, but FormatInteger casts it back to
// uint64_t for unsigned conversions, so "%llu" still prints the original number.
int64_t FormatArg::AsInt() const {
    switch (m_kind) {
    case Kind::Int: return m_int;
    case Kind::UInt: return static_cast<int64_t>(m_uint);
    case Kind::Double:
        // Out-of-range conversion would be undefined; NaN and huge values give 0.
        return (m_double > -9.2e18 && m_double < 9.2e18) ? static_cast<int64_t>(m_double) : 0;
    default: return 0;
    }
}

// Text and Utf8 arguments, like missing ones, give 0.0 for floating conversions.
double FormatArg::AsDouble() const {
    switch (m_kind) {
    case Kind::Int: return static_cast<double>(m_int);
    case Kind::UInt: return static_cast<double>(m_uint);
    case Kind::Double: return m_double;
    default: return 0.0;
    }
}

std::u16string FormatArg::AsText() const {
    switch (m_kind) {
    // A null char16_t or char pointer was stored as empty text with m_isNull set, and it prints as
    // "(null)".
    case Kind::Text: return m_isNull ? std::u16string(u"(null)") : std::u16string(m_text);
    case Kind::Utf8: return m_isNull ? std::u16string(u"(null)") : Utf8ToUtf16(m_utf8);
    default: return {};
    }
}

// Created on the first call and kept for the life of the process; the function-local static makes
// that first initialisation thread-safe.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

namespace {

// Numbers are always written with the "C" locale, whatever the process has set.
class CLocaleScope {
public:
    // uselocale changes only the calling thread's locale, so other threads keep theirs while this
    // thread formats. The destructor restores the previous locale.
    CLocaleScope() : m_old(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

// Widths and precisions beyond this are clamped: format texts can come from model
// files, and a width of a billion would otherwise allocate gigabytes.
constexpr int kMaxFieldWidth = 4096;

struct Spec {
    std::string flags;
    int width = -1;        // -1: none
    int precision = -1;    // -1: none
    // 32 when no length modifier is given; FormatString sets 16, 8 or 64 from h, hh and
    // ll/q/j/z/t.
    int lengthBits = 32;   // integer width taken from the argument
    char conv = 0;
};

// Each byte becomes one code unit. This is correct only for ASCII, which is what printf writes for
// numbers under the "C" locale.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Rebuilds a narrow spec. For example, flags "-0", width 8, precision 3, length "ll" and conv 'd'
// give "%-08.3lld". Flags come only from "-+ #0", so they are ASCII.
std::string NarrowSpec(const Spec& spec, const char* length) {
    std::string out = "%" + spec.flags;
    if (spec.width >= 0) out += std::to_string(spec.width);
    if (spec.precision >= 0) {
        out += '.';
        out += std::to_string(spec.precision);
    }
    out += length;
    out += spec.conv;
    return out;
}

// snprintf returns the length it needs without the terminator. Output under 128 bytes is taken
// from the stack buffer; longer output, such as "%f" of 1e300 with about 300 digits, is formatted
// a second time into a buffer of n+1 bytes.
template <typename T>
std::u16string RunPrintf(const std::string& fmt, T value) {
    CLocaleScope scope;
    char small[128];
    const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return Widen(std::string(small, static_cast<size_t>(n)));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return Widen(big);
}

// Only spaces are used for padding, and the '0' flag is ignored. The '-' flag pads on the right.
// For example, "ab" with width 5 gives "   ab", or "ab   " with '-'.
std::u16string Pad(std::u16string text, const Spec& spec) {
    if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width)) {
        const size_t fill = static_cast<size_t>(spec.width) - text.size();
        if (spec.flags.find('-') != std::string::npos) text.append(fill, u' ');
        else text.insert(0, fill, u' ');
    }
    return text;
}

// The value is cut to the requested width before printing, and "ll" is always passed so the long
// long argument matches the spec. For example, -1 with "%x" becomes uint32_t 0xffffffff and prints
// "ffffffff", and 0x100000001 with "%d" prints 1.
std::u16string FormatInteger(const Spec& spec, const FormatArg& arg) {
    const int64_t raw = arg.AsInt();
    const bool isSigned = spec.conv == 'd' || spec.conv == 'i';
    if (isSigned) {
        long long v = raw;
        if (spec.lengthBits == 32) v = static_cast<int32_t>(raw);
        else if (spec.lengthBits == 16) v = static_cast<int16_t>(raw);
        else if (spec.lengthBits == 8) v = static_cast<int8_t>(raw);
        return RunPrintf(NarrowSpec(spec, "ll"), v);
    }
    unsigned long long v = static_cast<uint64_t>(raw);
    if (spec.lengthBits == 32) v = static_cast<uint32_t>(raw);
    else if (spec.lengthBits == 16) v = static_cast<uint16_t>(raw);
    else if (spec.lengthBits == 8) v = static_cast<uint8_t>(raw);
    return RunPrintf(NarrowSpec(spec, "ll"), v);
}

}  // namespace

std::u16string FormatString(std::u16string_view format, const FormatArg* args, size_t count) {
    std::u16string out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    const FormatArg none;
    // Conversions beyond the supplied arguments take a None argument, which formats as 0 or as
    // empty text.
    auto take = [&]() -> const FormatArg& { return next < count ? args[next++] : none; };

    size_t i = 0;
    while (i < format.size()) {
        const char16_t ch = format[i];
        if (ch != u'%') {
            out.push_back(ch);
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < format.size() && format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Spec spec;
        while (i < format.size() && std::u16string_view(u"-+ #0").find(format[i]) != std::u16string_view::npos)
            spec.flags.push_back(static_cast<char>(format[i++]));
        // As in printf, a negative '*' width means left-justify. INT32_MIN cannot be negated in an
        // int, so it goes straight to the maximum width.
        if (i < format.size() && format[i] == u'*') {
            const int w = static_cast<int>(take().AsInt());
            if (w < 0) {
                spec.flags.push_back('-');
                spec.width = w == INT32_MIN ? kMaxFieldWidth : -w;
            } else {
                spec.width = w;
            }
            ++i;
        } else {
            while (i < format.size() && format[i] >= u'0' && format[i] <= u'9')
                spec.width = std::min(std::max(spec.width, 0) * 10 + (format[i++] - u'0'), kMaxFieldWidth + 1);
        }
        if (i < format.size() && format[i] == u'.') {
            ++i;
            spec.precision = 0;
            // A negative '*' precision counts as no precision, as in printf.
            if (i < format.size() && format[i] == u'*') {
                const int p = static_cast<int>(take().AsInt());
                spec.precision = p < 0 ? -1 : p;
                ++i;
            } else {
                while (i < format.size() && format[i] >= u'0' && format[i] <= u'9')
                    spec.precision = std::min(spec.precision * 10 + (format[i++] - u'0'), kMaxFieldWidth + 1);
            }
        }
        // A width or precision of -1 (none) is left as it is by min.
        spec.width = std::min(spec.width, kMaxFieldWidth);
        spec.precision = std::min(spec.precision, kMaxFieldWidth);
        // Length modifiers.
        int hCount = 0, lCount = 0;
        // Only one count is taken from the modifiers: 'L' is skipped, each of q, j, z and t forces
        // 64 bits, and a single 'l' keeps 32 bits.
        while (i < format.size() && std::u16string_view(u"hlLqjzt").find(format[i]) != std::u16string_view::npos) {
            if (format[i] == u'h') ++hCount;
            else if (format[i] == u'l') ++lCount;
            else if (format[i] != u'L') lCount = 2;
            ++i;
        }
        if (lCount >= 2) spec.lengthBits = 64;
        else if (hCount == 1) spec.lengthBits = 16;
        else if (hCount >= 2) spec.lengthBits = 8;
        // For example, "abc%5" ends in the middle of a spec and outputs "abc%5".
        if (i >= format.size()) {
            out.append(format.substr(start));  // dangling '%': kept as written
            break;
        }
        // A non-ASCII conversion character becomes '?', which reaches the default branch, so the
        // text is copied unchanged.
        spec.conv = static_cast<char>(format[i] < 0x80 ? format[i] : '?');
        ++i;
        switch (spec.conv) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            out += FormatInteger(spec, take());
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            // The argument is always passed as a double, so no length modifier is added; an 'L' in
            // the format never reaches the narrow spec.
            out += RunPrintf(NarrowSpec(spec, ""), take().AsDouble());
            break;
        case 'c': case 'C': {
            const FormatArg& arg = take();
            std::u16string text;
            // Text gives its first code unit, or nothing if the text is empty. A number is cut to
            // 16 bits and used as a single code unit.
            if (arg.kind() == FormatArg::Kind::Text || arg.kind() == FormatArg::Kind::Utf8) text = arg.AsText().substr(0, 1);
            else text.push_back(static_cast<char16_t>(arg.AsInt()));
            out += Pad(std::move(text), spec);
            break;
        }
        case 's': case 'S': {
            const FormatArg& arg = take();
            std::u16string text;
            // A numeric argument to %s gives empty text, which is then padded. Precision truncates
            // by code units.
            if (arg.kind() == FormatArg::Kind::Text || arg.kind() == FormatArg::Kind::Utf8) text = arg.AsText();
            if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) text.resize(static_cast<size_t>(spec.precision));
            out += Pad(std::move(text), spec);
            break;
        }
        default:
            // No argument is taken for an unknown conversion, but any argument already taken by
            // '*' stays used. For example, "%5k" is copied as written.
            out.append(format.substr(start, i - start));  // unknown conversion: kept as written
            break;
        }
    }
    return out;
}
