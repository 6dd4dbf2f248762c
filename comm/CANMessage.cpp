/*
 * Holds one request and the latest frame accepted as its answer. OnFrame checks a frame with the
 * matcher, and Keep stores it under the response lock before setting the received flag.
 */
#include "comm/CANMessage.h"

void CCANMessage::GetResponse(CByteArray& response) const {
    std::lock_guard<std::mutex> lock(m_responseMutex);
    response.Copy(m_arrResponse);
}

int CCANMessage::OnFrame(const CByteArray& frame) {
    if (frame.IsEmpty() || !m_pfnMatcher || !m_pfnMatcher(m_arrRequest, frame)) return -1;
    Keep(frame);
    return 1;
}

void CCANMessage::Keep(const CByteArray& frame) {
    {
        std::lock_guard<std::mutex> lock(m_responseMutex);
        m_arrResponse.Copy(frame);
    }
    m_bReceived = 1;
}
