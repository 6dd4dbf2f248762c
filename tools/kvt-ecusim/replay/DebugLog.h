// Reading the device debug log (DeviceDebug.log) that the library writes: the header
// lines, then one entry a line,
//
//   Sent:     | 9: 5: 3  42||        Initial Comm| 0x1 0x7 0xC0 ...
//   <label, 10 wide><time |%2d:%2d:%2d %3d|><screen, 22 wide><payload>
//
// where the label is "Sent:", "Received:" or "Text:", and the payload of the first two is
// the bytes moved on the port (" 0x%X" each), of the last a note. The log comes from
// outside (a technician sends it): anything else is refused with the number of its line.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/Bytes.h"

namespace ecusim {

struct DebugLogEntry {
    enum class Kind { Sent, Received, Text };
    Kind kind = Kind::Text;
    // Milliseconds since the midnight before the log's first entry: a log that runs past
    // midnight goes on counting.
    int64_t timeMs = 0;
    Bytes bytes;   // Sent and Received
    size_t line = 0;
};

class DebugLogError : public std::runtime_error {
public:
    DebugLogError(size_t line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), m_line(line) {}
    size_t Line() const { return m_line; }

private:
    size_t m_line;
};

// Every entry of the log in its order; throws DebugLogError at the first line that is
// neither a header line (before the entries), an entry nor empty.
std::vector<DebugLogEntry> ParseDebugLog(std::istream& in);

}  // namespace ecusim
