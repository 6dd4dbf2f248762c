// Consistency warnings meant for a developer watching the library (the debugger output
// of the host's platform): written to the process's standard error, one text per call.
#pragma once

#include "platform/String.h"

void OutputDebugStringW(const CString& strText);
