// "Did you mean ...?" for a mistyped command, option or value.
#pragma once

#include <string>
#include <vector>

// The candidate closest to word (letter case ignored, up to about a third of its letters
// wrong), or empty when none is close.
std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates);

// Whether a name a person typed is the name: equal, letter case and the blanks around it
// ignored.
bool SameName(const std::string& name, const std::string& typed);

// " (did you mean 'X'?)" or empty.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);
