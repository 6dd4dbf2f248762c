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

// Creates a new log under a name no file has, so that a log never replaces an earlier one,
// also one that another process creates at the same moment: createNew(name) creates the
// file only when the name is free (CCSVWriter::CreateNewCSV: 1 created, -1 taken, 0 failed).
// Names change once a second: while makeName's name is taken, the next second's is tried
// (about 1.5 s at most). True when a log was created; name is the one created, else the
// last tried (empty when makeName gave none).
bool CreateUnusedLog(CString& name, const std::function<CString()>& makeName,
                     const std::function<int(const CString&)>& createNew);
