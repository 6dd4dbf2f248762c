// CDeviceIdentifier: one identification of the connected ECU. The protocol's reader asks
// the ECU for its codes; the product catalogue names the product that matches them.
// Failures leave their reason in the manager's error code: 1 no reader for the protocol,
// 2 the ECU's identification could not be read, 3 no product of the catalogue matches.
#pragma once

#include "platform/String.h"

class CDeviceInfoList;

class CDeviceIdentifier {
public:
    static constexpr int ERROR_NO_READER = 1;
    static constexpr int ERROR_READ_FAILED = 2;
    static constexpr int ERROR_NOT_CATALOGUED = 3;

    explicit CDeviceIdentifier(CDeviceInfoList* pDeviceInfoList) : m_pDeviceInfoList(pDeviceInfoList) {}

    // 1 with strDeviceName := the product's name (one name or a comma-separated list) and
    // the manager's device info and category code set from the ECU and the product; 0 on
    // failure (see the error codes above).
    int Identify(int nProtocol, CString& strDeviceName);

private:
    CDeviceInfoList* m_pDeviceInfoList;
};
