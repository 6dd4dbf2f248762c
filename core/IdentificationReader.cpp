#include "core/IdentificationReader.h"

#include "comm/DeviceManager.h"
#include "protocols/can/CANIdentificationReader.h"
#include "protocols/lengthframed/FramedIdentificationReader.h"

CIdentificationReader* CreateIdentificationReader(int nProtocol) {
    // The serial line protocol's reader (1) comes with its protocol handlers; until then
    // an ECU of that protocol cannot be identified.
    switch (nProtocol) {
    case CDeviceManager::KVT_PROTOCOL_FRAMED:
        return new CFramedIdentificationReader;
    case CDeviceManager::KVT_PROTOCOL_CAN:
        return new CCANIdentificationReader;
    default:
        return nullptr;
    }
}
