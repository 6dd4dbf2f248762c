#include "protocols/can/CANFunctionalTestDataHandler.h"

#include "comm/CANMessage.h"
#include "comm/CANMessageQueue.h"
#include "protocols/can/CANCommunicationLock.h"
#include "protocols/can/CANDataTestList.h"
#include "protocols/can/CANFrame.h"
#include "protocols/can/CANRefusableMessage.h"
#include "session/SessionState.h"

namespace {

// The payload a confirming answer repeats (frame bytes 3 to 10).
constexpr int kFirstPayloadByte = can::PAYLOAD_OFFSET;
constexpr int kPayloadEnd = can::PAYLOAD_OFFSET + can::PAYLOAD_SIZE;

// The manager's error code of a test the ECU refused.
// A test request whose answer is any whole frame on the test group's answer identifier
// whose checksum holds (one changed on its way is asked for again in the batch's next
// pass), or the ECU's refusal.
class CTestMessage : public CCANRefusableMessage {
public:
    explicit CTestMessage(WORD wAnswerId) : m_wAnswerId(wAnswerId) { SetMatcher(&IsIntactFrame); }
    int OnFrame(const CByteArray& frame) override {
        const bool bRefusal = can::IsRefusal(GetRequest(), frame);
        if (!bRefusal && (frame.GetSize() < can::FRAME_SIZE || can::FrameId(frame) != m_wAnswerId)) return -1;
        return CCANRefusableMessage::OnFrame(frame);
    }

private:
    static int IsIntactFrame(const CByteArray&, const CByteArray& frame) {
        return frame.GetSize() >= can::FRAME_SIZE && can::ChecksumHolds(frame);
    }
    WORD m_wAnswerId;
};

// An answer taken (its checksum holds) that repeats the request's payload.
bool Confirms(const CByteArray& request, const CByteArray& answer) {
    if (answer.GetSize() < can::FRAME_SIZE) return false;
    for (int i = kFirstPayloadByte; i < kPayloadEnd; ++i)
        if (answer[i] != request[i]) return false;
    return true;
}

int SendCANTest(CKVTDataNode* pCommand) {
    CSessionState& session = CSessionState::Get();
    session.SetErrorCode(0);
    auto* pItem = dynamic_cast<CCANTestItem*>(pCommand);
    CByteArray request;
    // Only a CAN test item knows where its answer comes from; one that formats no
    // request sends nothing.
    if (!pItem || pItem->FormatCommand(request) != can::FRAME_SIZE) {
        session.SetErrorCode(-1);
        return 0;
    }
    CTestMessage message(pItem->GetAnswerId());
    message.SetRequest(request);
    {
        CCANMessageQueue batch(u"FunctionTest");
        batch.AddMessage(&message);
        batch.SendAll();
        if (!batch.WaitReceivedAll()) batch.Reset();
    }
    CByteArray answer;
    message.GetResponse(answer);
    if (!message.IsReceived()) {
        session.SetErrorCode(-1);
        return 0;
    }
    if (message.IsRefused()) {
        session.SetErrorCode(can::ERROR_REFUSED);
        return 0;
    }
    if (Confirms(request, answer)) return 1;
    session.SetErrorCode(8);
    return 0;
}

}  // namespace

int CCANFunctionalTestDataHandler::SendDataTestValue(CPtrArray& commands) {
    if (commands.IsEmpty()) return 1;
    CCANCommunicationLock lock(kCANBatchLockTimeoutMs);
    if (!lock.Locked()) {
        CSessionState::Get().SetErrorCode(-1);
        return 0;
    }
    for (int i = 0; i < commands.GetSize(); ++i)
        if (!SendCANTest(static_cast<CKVTDataNode*>(commands.GetAt(i)))) return 0;
    return 1;
}
