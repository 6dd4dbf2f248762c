/*
 * Suggests the closest known name for a mistyped word by an edit distance that counts swaps of
 * neighbouring letters, and compares typed names ignoring letter case and the blanks around them.
 */
#include "Suggest.h"

#include <algorithm>
#include <cctype>

#include "Text.h"
#include "platform/String.h"

namespace {

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] holds the edits between the first i letters of a and the first j letters of b; row
    // and column zero count pure deletions and insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of two neighbouring letters costs one edit: "ab" to "ba" gives 1 rather than
            // 2 replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string lower = AsciiLower(word);
    // A third of the length rounded up, at least one: a 7-letter word allows (7+2)/3 = 3 edits, a
    // 2-letter word allows 1.
    const size_t limit = std::max<size_t>(1, (lower.size() + 2) / 3);
    std::string best;
    // Starting one above the limit lets only candidates within it win; because the test is
    // strictly less, a tie keeps the earlier candidate.
    size_t bestDistance = limit + 1;
    for (const std::string& candidate : candidates) {
        const size_t distance = Distance(lower, AsciiLower(candidate));
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

bool SameName(const std::string& name, const std::string& typed) {
    CString trimmed = CString::FromUtf8(typed);
    return CString::FromUtf8(name).Trim().EqualsNoCase(trimmed.Trim());
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string match = ClosestMatch(word, candidates);
    return match.empty() ? std::string()  : " (did you mean '" + match + "'?)";
}
