// The lines of a kvtdiag batch file, which a script or a person writes: splitting any line
// never crashes, and the words of a line that splits come back the same when each is
// quoted again and the line split anew.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BatchLine.h"

namespace {

// 'it'\''s': the word in single quotes, a quote inside it closed, escaped and reopened.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const BatchLine split = SplitBatchLine(line);
    if (!split.problem.empty()) {
        if (!split.words.empty()) std::abort();   // a line that cannot be split gives no words
        return 0;
    }
    std::string again;
    for (const std::string& word : split.words) again += Quoted(word) + " ";
    const BatchLine resplit = SplitBatchLine(again);
    if (!resplit.problem.empty() || resplit.words != split.words) std::abort();
    return 0;
}
