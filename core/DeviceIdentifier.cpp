/*
 * Runs one identification of the connected ECU: the protocol's reader fills a device record, the
 * catalogue completes it, and the shared manager receives the category code, then either the
 * record or an error code.
 */
#include "core/DeviceIdentifier.h"

#include <memory>

#include "catalogue/DeviceInfo.h"
#include "catalogue/DeviceInfoList.h"
#include "protocols/IdentificationReader.h"
#include "core/LogicalManager.h"

int CDeviceIdentifier::Identify(int nProtocol, CString& strDeviceName) {
    CLogicalManager* manager = CLogicalManager::GetInstance();
    // The unique_ptr frees the reader on every return path.
    std::unique_ptr<CIdentificationReader> reader(CreateIdentificationReader(nProtocol));
    if (!reader) {
        manager->SetErrorCode(ERROR_NO_READER);
        return 0;
    }

    CDeviceInfo info;
    const int bRead = reader->ReadDeviceInfo(info);
    // Whatever the read gave: a failed read leaves the code it had.
    manager->SetCategoryCode(info.GetCategoryCode());
    // The reader is freed once its read is done; the later steps need only the record.
    reader.reset();
    if (!bRead) {
        manager->SetErrorCode(ERROR_READ_FAILED);
        return 0;
    }

    // A missing catalogue fails just as an unmatched ECU does.
    if (!m_pDeviceInfoList || !m_pDeviceInfoList->UpdateDeviceInfo(info)) {
        manager->SetErrorCode(ERROR_NOT_CATALOGUED);
        return 0;
    }
    strDeviceName = info.GetName();
    manager->SetDeviceInfo(info);
    return 1;
}
