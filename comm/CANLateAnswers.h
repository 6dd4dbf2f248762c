// CCANLateAnswers: answers the ECU still owes to requests of batches that have ended.
//
// A batch sends every request again in each pass until it is answered, so a request that
// was answered late may have gone out two or three times, and the answers to the repeats
// come after the batch has ended. An answer carries no more than the identifier and page
// it answers, so a later batch asking the same would take them for its own: answers of an
// ECU that no longer answers, or of an earlier state. The device notes here, when a batch
// ends, how many transmissions of each request went unanswered, and drops that many
// matching frames that come within the batch's response time-out of the last one.
//
// Threads: the device touches it only under its batch lock.
#pragma once

#include <vector>

#include "comm/CANMessage.h"
#include "platform/Collections.h"
#include "platform/Types.h"

class CCANLateAnswers {
public:
    // nOwed answers to request (accepted by pfnMatcher) may still come until dwUntil (a tick).
    void Expect(const CByteArray& request, CCANMessage::Matcher pfnMatcher, int nOwed, DWORD dwUntil);
    // True when the frame, arriving at tick dwNow, is one of the answers still owed: it
    // then counts as come.
    bool Take(const CByteArray& frame, DWORD dwNow);

private:
    struct SOwed {
        CByteArray request;
        CCANMessage::Matcher pfnMatcher;
        int nLeft;
        DWORD dwUntil;
    };
    std::vector<SOwed> m_owed;
};
