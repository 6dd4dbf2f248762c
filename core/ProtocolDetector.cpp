#include "core/ProtocolDetector.h"

#include <algorithm>
#include <iterator>

#include "comm/ControlBytes.h"
#include "comm/DeviceManager.h"
#include "platform/Bool.h"
#include "platform/Sync.h"

namespace {

constexpr int INQUIRY_SIZE = 4;
// The device's own exchange attempts: the inquiry sends once per attempt of ours.
constexpr int DEFAULT_WRITE_ATTEMPTS = 5;

bool IsProtocolAnswer(int nLength, const BYTE* pReply) {
    return nLength > 0 && pReply[0] == SOH && pReply[1] == 'U' && pReply[3] == EOT;
}

int ProtocolOfCode(BYTE code) {
    switch (code) {
    case 'S': return CDeviceManager::KVT_PROTOCOL_SERIAL;
    case 'K': return CDeviceManager::KVT_PROTOCOL_FRAMED;
    case 'C': return CDeviceManager::KVT_PROTOCOL_CAN;
    case 'E': return CProtocolDetector::UNSERVED_ECU;
    default: return CProtocolDetector::NO_ANSWER;
    }
}

}  // namespace

int CProtocolDetector::DetectProtocol() {
    CCommunicationDevice* device = m_pDevice ? m_pDevice : CDeviceManager::GetInstance()->GetCommunicationDevice();
    m_answerCode = 0;
    if (!device) return NO_ANSWER;

    CEvent pause(FALSE, FALSE);
    device->SetWriteAttemptLimit(1);
    BYTE reply[INQUIRY_SIZE] = {};
    bool answered = false;
    for (int attempt = 0; attempt < INQUIRY_ATTEMPTS && !answered; ++attempt) {
        if (attempt > 0) pause.Wait(INQUIRY_PAUSE_MS);
        unsigned char inquiry[INQUIRY_SIZE] = {SOH, 'P', 'T', EOT};
        // A reply left from an earlier attempt must not pass for this one's.
        std::fill(std::begin(reply), std::end(reply), BYTE{0});
        int nSize = INQUIRY_SIZE;
        unsigned char* pReply = reply;
        const int nLength = device->ReadData(nSize, pReply, INQUIRY_SIZE, inquiry);
        answered = IsProtocolAnswer(nLength, reply);
    }
    device->SetWriteAttemptLimit(DEFAULT_WRITE_ATTEMPTS);
    m_answerCode = answered ? reply[2] : 0;
    return answered ? ProtocolOfCode(reply[2]) : NO_ANSWER;
}
