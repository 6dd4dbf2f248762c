/*
 * Maps a device-manager protocol number to a newly allocated identification reader for serial,
 * length-framed or CAN links; the caller owns the result.
 */
#include "core/IdentificationReader.h"

#include "comm/DeviceManager.h"
#include "protocols/can/CANIdentificationReader.h"
#include "protocols/lengthframed/FramedIdentificationReader.h"
#include "protocols/serialline/SerialIdentificationReader.h"

CIdentificationReader* CreateIdentificationReader(int nProtocol) {
    switch (nProtocol) {
    case CDeviceManager::KVT_PROTOCOL_SERIAL:
        return new CSerialIdentificationReader;
    case CDeviceManager::KVT_PROTOCOL_FRAMED:
        return new CFramedIdentificationReader;
    case CDeviceManager::KVT_PROTOCOL_CAN:
        return new CCANIdentificationReader;
    default:
        // Any other number gives null, which CDeviceIdentifier reports as having no reader.
        return nullptr;
    }
}
