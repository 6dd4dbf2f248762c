// The frames a CAN ECU sent in a debug log, sorted into answers and broadcasts: a request
// is answered by the first frame after it whose identifier is no broadcast identifier; a
// broadcast identifier is one the log shows at least twice while no request waited for
// its answer (once may be a late answer). Every other frame counts as a broadcast.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sim/Bytes.h"

namespace ecusim {

// Bytes of one read, as logged.
struct ReceivedBytes {
    int64_t timeMs;
    Bytes bytes;
    int exchange;   // the last request before them (its index); -1: none
};

struct SortedCanFrames {
    std::map<int, Bytes> answers;                          // request index -> its answer
    std::vector<std::pair<int64_t, Bytes>> broadcasts;   // time, frame, in logged order
};

// The 13-byte frames in what was received, however the reads cut them (bytes that start
// no frame are dropped, as a client's aligner drops them), sorted.
SortedCanFrames SortCanFrames(const std::vector<ReceivedBytes>& received);

}  // namespace ecusim
