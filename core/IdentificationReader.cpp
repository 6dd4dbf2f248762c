#include "core/IdentificationReader.h"

#include "comm/DeviceManager.h"
#include "protocols/can/CANIdentificationReader.h"

CIdentificationReader* CreateIdentificationReader(int nProtocol) {
    // The readers of the serial line (1) and length-framed (2) protocols come with their
    // protocol handlers; until then an ECU of theirs cannot be identified.
    switch (nProtocol) {
    case CDeviceManager::KVT_PROTOCOL_CAN:
        return new CCANIdentificationReader;
    default:
        return nullptr;
    }
}
