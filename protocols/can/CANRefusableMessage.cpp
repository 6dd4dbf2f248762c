#include "protocols/can/CANRefusableMessage.h"

#include "protocols/can/CANFrame.h"

int CCANRefusableMessage::OnFrame(const CByteArray& frame) {
    if (!can::IsRefusal(GetRequest(), frame)) return CCANMessage::OnFrame(frame);
    // An answered request leaves the refusal to the next one of its command.
    if (IsReceived()) return -1;
    Keep(frame);
    return 1;
}

bool CCANRefusableMessage::IsRefused() const {
    CByteArray answer;
    GetResponse(answer);
    return can::IsRefusal(GetRequest(), answer);
}
