// The library's clocks (the date-time values they fill are in platform/DateTime.h).
//
// GetTickCount is a 32-bit millisecond count on the monotonic clock: it never jumps
// with the wall clock and wraps after about 49.7 days, so callers measure intervals
// by unsigned subtraction (now - start). Local and system (UTC) time come as
// SYSTEMTIME; tests pin either of them with the override hooks so that names and
// texts that carry the time become predictable, and move the tick count ahead so that
// an age or a silence is reached without waiting it out.
#pragma once

#include "platform/DateTime.h"
#include "platform/Types.h"

DWORD GetTickCount();
void Sleep(DWORD ms);
// Test hook: the tick count runs ms ahead of the monotonic clock from now on (it keeps
// running, so waits measured on it still end); 0 restores the plain clock.
void SetTickCountLead(DWORD ms);

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);  // UTC
// Test hooks: while set, the getter above returns the fixed time; null restores the clock.
void SetLocalTimeOverride(const SYSTEMTIME* fixed);
void SetSystemTimeOverride(const SYSTEMTIME* fixed);
