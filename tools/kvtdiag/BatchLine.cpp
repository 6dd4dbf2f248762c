/*
 * Splits one batch-file line into words in a single pass: characters collect in word, and a blank
 * ends the word, while quotes and backslashes add to it without ending it. On an unclosed quote or
 * a trailing backslash it returns no words and a problem text, so a caller checks problem before
 * it uses words.
 */
#include "BatchLine.h"

BatchLine SplitBatchLine(const std::string& line) {
    BatchLine result;
    std::string word;
    bool bInWord = false;   // also for a word that is empty quotes ('')
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (bInWord) result.words.push_back(std::move(word));
            word.clear();
            bInWord = false;
        } else if (c == '#' && !bInWord) {
            break;
        } else if (c == '\\') {
            // A backslash as the last character has nothing to keep, so the whole line is refused
            // rather than split in part.
            if (++i == line.size()) {
                result.words.clear();
                result.problem = "the line ends in a \\ that escapes nothing";
                return result;
            }
            word += line[i];
            bInWord = true;
        } else if (c == '\'' || c == '"') {
            bInWord = true;
            for (++i; i < line.size() && line[i] != c; ++i) {
                if (c == '"' && line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                    ++i;
                word += line[i];
            }
            // The scan reached the end without the matching quote. Otherwise i rests on the
            // closing quote, the outer loop steps past it, and 'a'b joins into one word, ab.
            if (i == line.size()) {
                result.words.clear();
                result.problem = std::string("a ") + c + " is not closed";
                return result;
            }
        } else {
            word += c;
            bInWord = true;
        }
    }
    if (bInWord) result.words.push_back(std::move(word));
    return result;
}
