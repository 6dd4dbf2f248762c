// The UTF-16LE bytes of a text, as the logs hold it.
#pragma once

#include <string>
#include <string_view>

inline std::string Le(std::u16string_view text) {
    std::string out;
    for (const char16_t ch : text) {
        out.push_back(static_cast<char>(ch & 0xFF));
        out.push_back(static_cast<char>(ch >> 8));
    }
    return out;
}
