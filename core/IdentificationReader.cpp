#include "core/IdentificationReader.h"

#include "comm/DeviceManager.h"
#include "protocols/can/CANIdentificationReader.h"
#include "protocols/serialline/SerialIdentificationReader.h"

CIdentificationReader* CreateIdentificationReader(int nProtocol) {
    // The reader of the length-framed protocol (2) comes with its protocol handlers; until
    // then an ECU of its own cannot be identified.
    switch (nProtocol) {
    case CDeviceManager::KVT_PROTOCOL_SERIAL:
        return new CSerialIdentificationReader;
    case CDeviceManager::KVT_PROTOCOL_CAN:
        return new CCANIdentificationReader;
    default:
        return nullptr;
    }
}
