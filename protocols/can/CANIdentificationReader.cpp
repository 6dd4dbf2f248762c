/*
 * Reads the category, model and type codes of a CAN ECU. One device-code request (Rec_ID 0,
 * selector 0, page 0) goes out as a one-message batch while the session's communication lock is
 * held. The first five payload bytes of the answer become the device info.
 */
#include "protocols/can/CANIdentificationReader.h"

#include "catalogue/DeviceInfo.h"
#include "comm/CANMessage.h"
#include "comm/CANMessageQueue.h"
#include "platform/Time.h"
#include "protocols/can/CANFrame.h"
#include "session/SessionState.h"

namespace {
// A pause before the request, so the interface has settled after the protocol switch.
constexpr DWORD kSettleMs = 50;
}  // namespace

int CCANIdentificationReader::ReadDeviceInfo(CDeviceInfo& info) {
    CByteArray request;
    can::FormatRequest(request, 0, can::COMMAND_DEVICE_CODE, 0, 0);
    Sleep(kSettleMs);

    CCANMessage message;
    message.SetRequest(request);
    message.SetMatcher(&can::MatchIdentificationAnswer);
    CTimedCriticalSection& lock = CSessionState::Get().GetCommunicationLock();
    // The lock is taken with no time-out. It is released only after the batch object is destroyed
    // at the end of the inner block.
    lock.Lock();
    {
        CCANMessageQueue batch(u"DeviceCode");
        batch.AddMessage(&message);
        batch.SendAll();
        // The wait's result is not checked; IsReceived on the message decides below.
        batch.WaitReceivedAll();
    }
    lock.Unlock();

    CByteArray answer;
    message.GetResponse(answer);
    // A refusal on the identification's identifier holds no codes.
    if (!message.IsReceived() || answer.GetSize() < can::FRAME_SIZE || can::IsRefusal(request, answer)) return 0;
    // Payload bytes 0 to 4 (frame bytes 3 to 7), in order: category, model upper and lower, type
    // upper and lower.
    info.SetCategoryCode(answer[3]);
    info.SetModelCodeUpper(answer[4]);
    info.SetModelCodeLower(answer[5]);
    info.SetTypeCodeUpper(answer[6]);
    info.SetTypeCodeLower(answer[7]);
    return 1;
}
