// Small text helpers of kvtdiag's output and option checks.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

// Letter case folded the ASCII way, for comparing names, option values and headers that
// are ASCII by definition (the locale must not change what matches).
inline std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The parts with the separator between them: "a, b, c".
inline std::string Joined(const std::vector<std::string>& parts, const char* separator = ", ") {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}
