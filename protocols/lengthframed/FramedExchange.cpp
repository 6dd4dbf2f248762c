/*
 * Carries out the length-framed exchanges through the device manager. Ask holds the manager's
 * exchange lock through CEchoedExchanges, which also sets the device's echo rule and restores
 * Echo::Command when it goes. SendValueCommand holds the lock itself, while RunBusyCommand repeats
 * its request while the status byte is nonzero. Every answer passes CheckAnswer before its bytes
 * are used, and a failure here leaves the session error code -1 or ERROR_REFUSED.
 */
#include "protocols/lengthframed/FramedExchange.h"

#include "comm/DeviceManager.h"
#include "comm/FramedCommDevice.h"
#include "model/KVTDataNode.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace framed {

namespace {

// Command, status and checksum behind the header.
constexpr int kStatusAnswerLength = 5;

int Fail() {
    CSessionState::Get().SetErrorCode(-1);
    return -1;
}

// Tested before any length check, so a refusal is never treated as a merely short answer.
bool IsRefusal(int nLength) { return nLength == CFramedCommDevice::REFUSAL_LENGTH; }

int Refused() {
    CSessionState::Get().SetErrorCode(ERROR_REFUSED);
    return -1;
}

// The device of the connection when it is the length-framed one (a re-establishment may
// have replaced the one there was).
CFramedCommDevice* FramedDevice() {
    return dynamic_cast<CFramedCommDevice*>(CDeviceManager::GetInstance()->GetCommunicationDevice());
}

}  // namespace

CEchoedExchanges::CEchoedExchanges(Echo echo) : m_lock(CDeviceManager::GetInstance()) {
    // Without a length-framed device the lock is still taken, but no echo rule is set.
    if (CFramedCommDevice* pDevice = FramedDevice()) pDevice->SetAnswerEcho(echo);
}

CEchoedExchanges::~CEchoedExchanges() {
    // The device is looked up again rather than kept, since it may have been replaced meanwhile.
    if (CFramedCommDevice* pDevice = FramedDevice()) pDevice->SetAnswerEcho(Echo::Command);
}

int Ask(BYTE byCommand, BYTE byParameter, BYTE* pAnswer, int nBuffer, Echo echo, int nMinLength) {
    CByteArray request;
    FormatRequest(request, byCommand, byParameter);
    // Constructed after formatting, so the lock and echo rule cover only the exchange and both end
    // when Ask returns.
    CEchoedExchanges exchanges(echo);
    const int length = CDeviceManager::GetInstance()->ReadData(request, pAnswer, nBuffer);
    if (IsRefusal(length)) return Refused();
    // A checked answer shorter than nMinLength still fails: with nMinLength 6, a valid 5-byte
    // answer gives -1.
    if (length < nMinLength || !CheckAnswer(request, pAnswer, length, echo)) return Fail();
    return length;
}

int RunBusyCommand(CKVTDataNode& node, DWORD dwLimitMs) {
    CByteArray request;
    if (node.FormatCommand(request) <= 0) return Fail();
    const DWORD start = GetTickCount();
    for (;;) {
        BYTE answer[kStatusAnswerLength] = {};
        const int length = CDeviceManager::GetInstance()->ReadData(request, answer, kStatusAnswerLength);
        if (IsRefusal(length)) return Refused();
        if (length != kStatusAnswerLength || !CheckAnswer(request, answer, length)) return Fail();
        // Byte 3 is the status: 0 means done, and any other value means busy, so the request is
        // sent again.
        if (answer[3] == 0) return 1;
        // The device paces the requests; the limit bounds an ECU that never finishes.
        if (GetTickCount() - start >= dwLimitMs) return Fail();
    }
}

ESent SendValueCommand(BYTE byCommand, BYTE byParameter, BYTE byValue) {
    constexpr BYTE kDone = 1;
    constexpr BYTE kWorking = 2;
    CByteArray request;
    FormatValueRequest(request, byCommand, byParameter, byValue);
    CDeviceManager* pDevices = CDeviceManager::GetInstance();
    CDeviceManager::CExchangeLock lock(pDevices);
    // At most two sendings: status 2 on the first sends again, and status 2 a second time ends as
    // NotConfirmed.
    for (int nSending = 0; nSending < 2; ++nSending) {
        BYTE answer[kStatusAnswerLength] = {};
        const int length = pDevices->ReadData(request, answer, kStatusAnswerLength);
        // Nothing came back: Fail sets error code -1, and its return value is replaced by
        // NoAnswer.
        if (length <= 0) {
            Fail();
            return ESent::NoAnswer;
        }
        if (IsRefusal(length)) {
            Refused();
            return ESent::Refused;
        }
        // A rejected answer returns NotConfirmed without changing the error code.
        if (length != kStatusAnswerLength || !CheckAnswer(request, answer, length)) return ESent::NotConfirmed;
        if (answer[3] == kDone) return ESent::Done;
        if (answer[3] != kWorking) return ESent::NotConfirmed;
    }
    return ESent::NotConfirmed;
}

}  // namespace framed
