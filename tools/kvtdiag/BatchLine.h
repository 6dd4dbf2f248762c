// A line of a batch file split into words as a shell splits a simple command line: blanks
// separate words; '...' keeps everything inside as it is; "..." too, but for \" and \\;
// a backslash outside quotes keeps the next character as it is; a word that starts with #
// begins a comment that runs to the end of the line.
#pragma once

#include <string>
#include <vector>

struct BatchLine {
    std::vector<std::string> words;   // none for an empty line or a comment
    std::string problem;              // why the line cannot be split ("a ' is not closed")
};

BatchLine SplitBatchLine(const std::string& line);
