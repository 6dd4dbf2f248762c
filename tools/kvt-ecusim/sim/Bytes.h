// Byte strings of the simulator and their hexadecimal text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ecusim {

using Bytes = std::vector<uint8_t>;

// "01 07 C0 04" (blanks, commas optional between bytes; a byte is one or two hex digits)
// or a quoted text ('PT') whose characters are taken as they are. Throws
// std::invalid_argument on anything else.
Bytes ParseHex(const std::string& text);
// "01 07 C0 04"
std::string ToHex(const Bytes& bytes);
// The value of a hexadecimal digit, -1 for any other character.
int HexDigit(char c);

// A byte pattern with "??" wildcards; it matches a byte string that starts with it.
class BytePattern {
public:
    BytePattern() = default;
    explicit BytePattern(const std::string& text);   // throws std::invalid_argument
    bool Matches(const Bytes& bytes) const;
    bool IsEmpty() const { return m_bytes.empty(); }

private:
    Bytes m_bytes;
    std::vector<bool> m_wild;
};

}  // namespace ecusim
