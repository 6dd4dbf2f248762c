// CCANRefusableMessage: a request of a batch that the ECU may refuse instead of answering
// (its refusal: a frame on 0x7B0 with payload 7F and the request's command). A refusal
// stands as the answer of the first request of its command still unanswered, so a batch
// the ECU refuses ends at once instead of waiting its time-out out.
#pragma once

#include "comm/CANMessage.h"

class CCANRefusableMessage : public CCANMessage {
public:
    int OnFrame(const CByteArray& frame) override;
    // The answer kept is the ECU's refusal.
    bool IsRefused() const;
};
