// Moves the tick count ahead while it lives, so an age or a silence measured on it is
// reached at once instead of being waited out.
#pragma once

#include "platform/Time.h"

class TickCountLead {
public:
    explicit TickCountLead(DWORD ms) { SetTickCountLead(ms); }
    ~TickCountLead() { SetTickCountLead(0); }
    TickCountLead(const TickCountLead&) = delete;
    TickCountLead& operator=(const TickCountLead&) = delete;
};
