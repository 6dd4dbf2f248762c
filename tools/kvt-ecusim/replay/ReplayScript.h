// What an ECU and its interface did in a debug log, as a simulator plays it again: the
// answer to each request, in the order the log shows them, and the frames the ECU sent
// unasked, at their times.
//
// The requests are the bytes sent, framed as the simulator frames them: the protocol
// inquiry, and requests of the protocol the interface named in its answer (a log that
// never shows that answer, as of an eQV engine, which is not asked, is framed as the
// protocol that takes its bytes with the fewest left over). A request's answer is what was
// received after it until the next request; on CAN, where frames come unasked too, the
// frames are sorted into answers and broadcasts (replay/CanFrames.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "replay/DebugLog.h"
#include "sim/Bytes.h"
#include "sim/ScriptedEcu.h"

namespace ecusim {

struct LoggedBroadcast {
    int64_t offsetMs;   // after the first request to the ECU (the inquiry aside); less than 0: before it
    Bytes frame;
};

struct ReplayScript {
    Framing framing = Framing::SerialLine;
    char protocolCode = 0;   // of the interface's answer to the protocol inquiry; 0: none logged
    // Each request, with its answers in logged order; an empty answer is a silence.
    std::map<Bytes, std::vector<Bytes>> answers;
    std::vector<LoggedBroadcast> broadcasts;   // in logged order
};

ReplayScript BuildReplayScript(const std::vector<DebugLogEntry>& entries);

// The script of the debug log at path; throws std::runtime_error naming the path (and the
// line, for a log it refuses).
ReplayScript ReadReplayScript(const std::string& path);

}  // namespace ecusim
