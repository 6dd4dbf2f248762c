/*
 * Converts between byte strings and their hex text, and matches byte prefixes. One tokenizer
 * serves both parsing paths. ParseHex collects the bytes and rejects wildcards, while BytePattern
 * keeps a byte and a wildcard flag for each position so that Matches can skip the wildcard
 * positions.
 */
#include "sim/Bytes.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace ecusim {

// Accepts both letter cases; callers treat -1 as "not a digit".
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

bool IsSeparator(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ','; }

// Splits text into tokens: hex bytes, "??" and quoted texts.
template <typename OnByte, typename OnWild>
void Tokenize(const std::string& text, OnByte onByte, OnWild onWild) {
    // A single left-to-right pass in which each branch moves i past what it consumed, so every
    // turn of the loop makes progress. Error messages quote the whole input text.
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsSeparator(c)) {
            ++i;
        } else if (c == '\'') {
            // There are no escapes: the next quote closes the text, and '' adds no bytes.
            const size_t end = text.find('\'', i + 1);
            if (end == std::string::npos) throw std::invalid_argument("unterminated quote in \"" + text + "\"");
            for (size_t k = i + 1; k < end; ++k) onByte(static_cast<uint8_t>(text[k]));
            i = end + 1;
        } else if (c == '?') {
            if (i + 1 >= text.size() || text[i + 1] != '?') throw std::invalid_argument("lone ? in \"" + text + "\"");
            onWild();
            i += 2;
        } else {
            // A hex token runs to the next separator, so "7C0" is refused as too long and "A"
            // reads as 0x0A.
            size_t end = i;
            while (end < text.size() && !IsSeparator(text[end])) ++end;
            if (end - i > 2) throw std::invalid_argument("byte too long in \"" + text + "\"");
            int value = 0;
            for (size_t k = i; k < end; ++k) {
                const int d = HexDigit(text[k]);
                if (d < 0) throw std::invalid_argument("not a hex byte in \"" + text + "\"");
                value = value * 16 + d;
            }
            onByte(static_cast<uint8_t>(value));
            i = end;
        }
    }
}

}  // namespace

Bytes ParseHex(const std::string& text) {
    Bytes out;
    Tokenize(text, [&](uint8_t b) { out.push_back(b); },
             [&] { throw std::invalid_argument("wildcard outside a pattern in \"" + text + "\""); });
    return out;
}

// Writes upper-case pairs separated by single blanks, with none leading or trailing: {0x01, 0xC0}
// gives "01 C0", and empty input gives "".
std::string ToHex(const Bytes& bytes) {
    std::string out;
    char group[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(group, sizeof group, "%02X", bytes[i]);
        if (i) out += ' ';
        out += group;
    }
    return out;
}

BytePattern::BytePattern(const std::string& text) {
    Tokenize(text,
             [&](uint8_t b) {
                 m_bytes.push_back(b);
                 m_wild.push_back(false);
             },
             [&] {
                 m_bytes.push_back(0);
                 m_wild.push_back(true);
             });
}

// This is a prefix match: input longer than the pattern still matches, shorter input never does,
// and an empty pattern matches anything.
bool BytePattern::Matches(const Bytes& bytes) const {
    if (bytes.size() < m_bytes.size()) return false;
    for (size_t i = 0; i < m_bytes.size(); ++i)
        if (!m_wild[i] && bytes[i] != m_bytes[i]) return false;
    return true;
}

}  // namespace ecusim
