// The file name of a diagnostic log:
//   <log folder>/<yymmdd>_<hhmmss>_LOG_<kind>_<category>_<device>_<frame1><frame2>.csv
// with the local time, the kind of log ("DTC", "ALL DTC HISTORY", "DATA LIST", ...), the
// connected ECU's category code (decimal, at least two digits) and name, and the frame
// numbers of the host profile ("NULL" each when not set).
//
// Kind, device name and frame numbers come from the host, the user and the ECU; each is
// reduced to a single file-name component, so the log always lands in its folder.
#pragma once

#include "platform/String.h"

CString BuildLogFileName(const CString& logFolder, const CString& kind);
