// "Did you mean ...?" for a mistyped command, option or value.
#pragma once

#include <string>
#include <vector>

// The candidate closest to word (letter case ignored, up to about a third of its letters
// wrong), or empty when none is close.
std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates);

// " (did you mean 'X'?)" or empty.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);
