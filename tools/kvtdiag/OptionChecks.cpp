/*
 * Builds CLI11 validators whose messages name the wanted value in plain words. Each one captures
 * its bounds or words and message by value. It returns an empty string to accept, or "'text': give
 * ..." to reject, and uses the same phrase as its description.
 */
#include "OptionChecks.h"

#include <charconv>
#include <algorithm>
#include <string>

CLI::Validator WholeNumber(long long lo, long long hi) {
    const std::string wanted = "give a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, wanted](std::string& text) -> std::string {
            long long n = 0;
            const char* end = text.data() + text.size();
            const auto [at, error] = std::from_chars(text.data(), end, n);
            // from_chars takes no leading '+' or blanks and must use up the whole text, so "+5",
            // "5 " and "12x" are all refused.
            if (error != std::errc() || at != end || n < lo || n > hi) return "'" + text + "': " + wanted;
            return std::string();
        },
        wanted);
}

CLI::Validator OneOf(const std::vector<std::string>& words) {
    std::string wanted = "give one of ";
    for (size_t i = 0; i < words.size(); ++i) wanted += (i > 0 ? ", " : "") + words[i];
    return CLI::Validator(
        [words, wanted](std::string& text) -> std::string {
            if (std::find(words.begin(), words.end(), text) == words.end()) return "'" + text + "': " + wanted;
            return std::string();
        },
        wanted);
}
