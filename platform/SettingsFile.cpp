/*
 * Converts between the text of a settings file and an SSettingsDocument. ParseSettingsText splits
 * the text into lines, starts a key at each bracketed header, and turns readable name=value lines
 * into typed values; FormatSettingsText writes the same structure back. Names and key paths are
 * percent-escaped when written and unescaped when read, so characters that have meaning in the
 * format survive. A value is written as sz: or dword: only when that form reads back to identical
 * bytes; otherwise it uses hex(type):.
 */
#include "platform/SettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// True when `path` is `key` or lies below it.
bool IsAtOrBelow(const CString& path, const CString& key) {
    // The empty path is the root, and every path lies at or below it.
    if (key.IsEmpty()) return true;
    if (path.GetLength() < key.GetLength() || !path.Left(key.GetLength()).EqualsNoCase(key)) return false;
    // The match must end on a part boundary. With key "A\\B", the path "A\\B\\C" is below it and
    // "A\\BC" is not.
    return path.GetLength() == key.GetLength() || path[key.GetLength()] == u'\\';
}

std::string Escape(const std::string& text, const char* extra) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The b test is needed because strchr also matches the terminating zero, so a zero byte
        // would otherwise always count as an extra. '%' is always escaped, so Unescape never
        // misreads a literal percent.
        if (b < 0x20 || b == 0x7F || b == '%' || (b && std::strchr(extra, c))) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it stays as it is: "%41" reads as "A", while "%4" is kept
// unchanged.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// In a name, '=' would end the name early, '[' could look like a header, and '#' and ';' begin
// comments. In a path, brackets would break the header. Backslash is not escaped because it
// separates path parts.
const char* const kNameSpecials = "=[#;";
const char* const kPathSpecials = "[]";

// ---- value lines ------------------------------------------------------------------

std::string HexBytes(const std::vector<BYTE>& data) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Text of odd length or with a non-hex digit fails. Empty text gives empty data.
bool ParseHexBytes(std::string_view text, std::vector<BYTE>& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

// The text of REG_SZ data when "sz:" reads back to the same bytes: whole UTF-16 units
// ending in the terminating zero, and no lone surrogates.
std::optional<std::string> StringDataAsText(const std::vector<BYTE>& data) {
    if (data.size() % 2) return std::nullopt;
    std::u16string units;
    // Bytes pair into little-endian UTF-16 units, so 41 00 00 00 gives "A" followed by its
    // terminating zero.
    for (size_t i = 0; i < data.size(); i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (units.empty() || units.back() != 0) return std::nullopt;
    units.pop_back();
    std::string utf8 = Utf16ToUtf8(units);
    if (Utf8ToUtf16(utf8) != units) return std::nullopt;  // lone surrogates: keep as bytes
    return utf8;
}

// A DWORD with bytes 01 00 00 00 becomes "dword:00000001". Strings that fail the text check, and
// DWORDs whose data is not 4 bytes, use the hex form.
std::string FormatValueLine(const SSettingsValue& v) {
    std::string line = Escape(v.name.ToUtf8(), kNameSpecials) + '=';
    if (v.type == REG_SZ) {
        if (auto text = StringDataAsText(v.data)) return line + "sz:" + Escape(*text, "");
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x",
                      static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                                            (static_cast<unsigned>(v.data[3]) << 24)));
        return line + "dword:" + buf;
    }
    return line + "hex(" + std::to_string(v.type) + "):" + HexBytes(v.data);
}

bool ParseValueLine(std::string_view line, SSettingsValue& v) {
    // Splitting at the first '=' works because Escape turns every '=' inside a name into %3D.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    v.name = CString::FromUtf8(Unescape(line.substr(0, eq)));
    std::string_view rest = line.substr(eq + 1);
    if (rest.starts_with("sz:")) {
        v.type = REG_SZ;
        v.data = RegStringData(CString::FromUtf8(Unescape(rest.substr(3))));
        return true;
    }
    if (rest.starts_with("dword:")) {
        const std::string digits(rest.substr(6));
        // Allowing at most 8 hex digits keeps the value within 32 bits before it is split into
        // four little-endian bytes.
        if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const unsigned long n = std::strtoul(digits.c_str(), nullptr, 16);
        v.type = REG_DWORD;
        v.data = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16), static_cast<BYTE>(n >> 24)};
        return true;
    }
    if (rest.starts_with("hex(")) {
        const size_t close = rest.find("):");
        // close == 4 means the parentheses hold no digits.
        if (close == std::string_view::npos || close == 4) return false;
        const std::string number(rest.substr(4, close - 4));
        // At most 10 decimal digits stay below the range of unsigned long long, and the next check
        // then limits the type to 32 bits.
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 10) return false;
        const unsigned long long type = std::strtoull(number.c_str(), nullptr, 10);
        if (type > 0xFFFFFFFFull) return false;
        v.type = static_cast<DWORD>(type);
        return ParseHexBytes(rest.substr(close + 2), v.data);
    }
    return false;
}

}  // namespace

// Leading, trailing and doubled separators disappear, so "\\A\\\\B\\" becomes "A\\B". An empty
// path or one made only of separators becomes the root "". The <= lets the last part, the one with
// no separator after it, be added.
CString NormalizeKeyPath(std::u16string_view path) {
    CString out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) {
            if (!out.IsEmpty()) out += u'\\';
            out += CString(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

SSettingsKey* FindKey(SSettingsDocument& doc, const CString& path) {
    for (auto& s : doc.keys)
        if (s.path.EqualsNoCase(path)) return &s;
    return nullptr;
}

bool KeyExists(const SSettingsDocument& doc, const CString& path) {
    // The root always exists. Any other path exists when some stored non-root key is the path
    // itself or lies below it.
    if (path.IsEmpty()) return true;
    for (const auto& s : doc.keys)
        if (!s.path.IsEmpty() && IsAtOrBelow(s.path, path)) return true;
    return false;
}

SSettingsValue* FindValue(SSettingsKey& s, const char16_t* name) {
    const CString wanted(name);
    for (auto& line : s.lines)
        if (line.isValue && line.value.name.EqualsNoCase(wanted)) return &line.value;
    return nullptr;
}

SSettingsDocument ParseSettingsText(const std::string& text) {
    SSettingsDocument doc;
    // keys[0] always exists, because the default member initializer of SSettingsDocument creates
    // the root.
    SSettingsKey* current = &doc.keys[0];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CRLF files

        SSettingsLine entry;
        // A header is recognised only after the trailing CRs are removed, so "[Key]\r" is still a
        // header.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const CString path = NormalizeKeyPath(Utf8ToUtf16(Unescape(line.substr(1, line.size() - 2))));
            current = FindKey(doc, path);  // a repeated key continues the first one
            if (!current) {
                // current is taken again after push_back, because growing keys can move the
                // elements that are already stored.
                doc.keys.push_back(SSettingsKey{path, {}});
                current = &doc.keys.back();
            }
            continue;
        }
        // When a value name repeats, with case ignored, the later line is kept as raw text, so the
        // first value is the one that counts.
        if (!line.empty() && line.front() != '#' && line.front() != ';' && ParseValueLine(line, entry.value) &&
            !FindValue(*current, entry.value.name)) {
            entry.isValue = true;
        } else {
            entry.raw = std::string(line);  // comment, blank, unreadable or duplicate: kept as is
        }
        current->lines.push_back(std::move(entry));
    }
    return doc;
}

std::string FormatSettingsText(const SSettingsDocument& doc) {
    std::string out;
    for (size_t i = 0; i < doc.keys.size(); ++i) {
        const SSettingsKey& s = doc.keys[i];
        // The root has no header, so its lines come first in the output.
        if (i > 0) out += '[' + Escape(s.path.ToUtf8(), kPathSpecials) + "]\n";
        // Every line gets '\n' added, so a file that did not end in a newline gains one when
        // written back.
        for (const auto& line : s.lines) out += (line.isValue ? FormatValueLine(line.value) : line.raw) + '\n';
    }
    return out;
}

