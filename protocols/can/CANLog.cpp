/*
 * Writes a text line to the current communication device's debug log, and does nothing when there
 * is no device manager or no device.
 */
#include "protocols/can/CANLog.h"

#include "comm/CommunicationDevice.h"
#include "comm/DeviceManager.h"

namespace can {

void LogText(const char* pszText) {
    CDeviceManager* pManager = CDeviceManager::GetExistingInstance();
    if (CCommunicationDevice* pDevice = pManager ? pManager->GetCommunicationDevice() : nullptr)
        pDevice->LogText(pszText);
}

}  // namespace can
