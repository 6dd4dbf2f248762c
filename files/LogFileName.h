// The file name of a diagnostic log:
//   <log folder>/<yymmdd>_<hhmmss>_LOG_<kind>_<category>_<device>_<frame1><frame2>.csv
// with the local time, the kind of log ("DTC", "ALL DTC HISTORY", "DATA LIST", ...), the
// connected ECU's category code (decimal, at least two digits) and name, and the frame
// numbers of the host profile ("NULL" each when not set).
//
// Kind, device name and frame numbers come from the host, the user and the ECU; each is
// reduced to a single file-name component, so the log always lands in its folder.
#pragma once

#include <functional>

#include "platform/String.h"

CString BuildLogFileName(const CString& logFolder, const CString& kind);

// A name for a new log that no file has yet, so that a log never replaces an earlier one.
// Names change once a second: while makeName gives a name that is taken, this waits for
// the next second's name (about 1.5 s at most). Returns the last name made (empty when
// makeName gives none); the caller checks once more that it is free before creating it.
CString UnusedLogFileName(const std::function<CString()>& makeName);
