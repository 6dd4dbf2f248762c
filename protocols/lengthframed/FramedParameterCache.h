// CFramedParameterCache: the answers a length-framed handler got to its parameter
// requests (70 05 CC PPID), kept per request, so parameters that share a PPID cost one
// request until the handler empties the cache to see what the ECU says now.
#pragma once

#include <map>
#include <vector>

#include "platform/Types.h"

class CFramedValue;

class CFramedParameterCache {
public:
    // The parameter's raw value, asked for when its answer is not kept; -1 with error code
    // -1 when it could not be read (no answer, a rejected answer, or byte entries that
    // describe no value of it).
    long long Read(const CFramedValue& value);
    void Clear() { m_answers.clear(); }

private:
    std::map<WORD, std::vector<BYTE>> m_answers;   // CC << 8 | PPID -> checked answer
};
