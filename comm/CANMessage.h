// CCANMessage: one request of a request batch (CCANMessageQueue) and the answer that
// the batch's matcher accepted for it.
//
// Threads: the owner sets the request and the matcher before the batch is sent; the
// read thread offers frames (OnFrame) while the owner may already look at the answer
// (a batch that timed out stays attached until it is reset), so the answer is guarded.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/Collections.h"

class CCANMessage {
public:
    // Non-zero when frame answers request.
    using Matcher = int (*)(const CByteArray& request, const CByteArray& frame);

    CCANMessage() = default;
    virtual ~CCANMessage() = default;
    CCANMessage(const CCANMessage&) = delete;
    CCANMessage& operator=(const CCANMessage&) = delete;

    void SetRequest(const CByteArray& request) { m_arrRequest.Copy(request); }
    const CByteArray& GetRequest() const { return m_arrRequest; }
    // A copy of the accepted answer; empty while there is none.
    void GetResponse(CByteArray& response) const;
    void SetMatcher(Matcher pfnMatcher) { m_pfnMatcher = pfnMatcher; }
    int IsReceived() const { return m_bReceived; }

    // Keeps the frame as the answer when the matcher accepts it: 1, else -1. A later
    // matching frame replaces an earlier answer.
    virtual int OnFrame(const CByteArray& frame);

protected:
    // Keeps the frame as the answer, whatever the matcher says.
    void Keep(const CByteArray& frame);

private:
    CByteArray m_arrRequest;
    mutable std::mutex m_responseMutex;
    CByteArray m_arrResponse;
    std::atomic<int> m_bReceived{0};
    Matcher m_pfnMatcher = nullptr;
};
