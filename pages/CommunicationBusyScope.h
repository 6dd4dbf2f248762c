// CCommunicationBusyScope: sets the session's communication-busy flag for the length of a
// page operation and clears it on every way out.
#pragma once

#include "session/SessionState.h"

class CCommunicationBusyScope {
public:
    CCommunicationBusyScope() { CSessionState::Get().SetCommunicationBusy(1); }
    ~CCommunicationBusyScope() { CSessionState::Get().SetCommunicationBusy(0); }
    CCommunicationBusyScope(const CCommunicationBusyScope&) = delete;
    CCommunicationBusyScope& operator=(const CCommunicationBusyScope&) = delete;
};
